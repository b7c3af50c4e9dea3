// Large copied texts on their way between the host and the pages:
// - a burst of ten 5 MB copies 200 ms apart: how many were stored, the memory of the host and of the
//   list page's renderer at the start, at their highest and a minute after the last copy, and the
//   slowest call of the list page (one every 50 ms) and of another window (back to back) meanwhile;
// - the first large copy after a start (see firstCopy.js), over BENCH_FIRST_COPY_STARTS fresh starts;
// - 5 MB, 20 MB and 1 MiB emoji-only copies one at a time: time to the stored row, the longest
//   stall of the list page's main thread (a 20 ms timer) until the new card is drawn, and the
//   slowest call of another window while each travels.
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { firstLargeCopyStall } from './firstCopy.js'
import { longestStall } from './longestStall.js'
import { rendererOf, residentMb } from './processMemory.js'
import { slowestCall } from './slowestCall.js'
import { percentile, printFigure } from './stats.js'

const BURST = Number(process.env.BENCH_BURST ?? 10)
const BURST_GAP_MS = Number(process.env.BENCH_BURST_GAP_MS ?? 200)
const SETTLED_AFTER_MS = Number(process.env.BENCH_SETTLED_AFTER_MS ?? 60000)
const LARGE_COPIES = Number(process.env.BENCH_LARGE_COPIES ?? 3)
const STALL_TIMER_MS = 20
const FIRST_COPY_STARTS = Number(process.env.BENCH_FIRST_COPY_STARTS ?? 3)

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
const words = 'the quick brown fox jumps over the lazy dog and keeps on running through the field\n'
const textOf = (head, bytes) => head + words.repeat(Math.ceil((bytes - head.length) / words.length))
// Emoji alone, on one line, of many kinds, some with a skin tone (4 bytes each in UTF-8, and 8
// with the tone): laying out a long line of them is what costs the page most.
const EMOJI = Array.from({ length: 0x250 }, (_, i) => String.fromCodePoint(0x1f300 + i))
const emojiHead = () => Array.from({ length: 12 }, () => EMOJI[Math.floor(Math.random() * EMOJI.length)]).join('')
const emojiTextOf = (head, bytes) => {
  const parts = [head]
  for (let i = 0, size = Buffer.byteLength(head); size < bytes; i++) {
    const part = EMOJI[(i * 7919) % EMOJI.length] + (i % 3 === 0 ? '\u{1F3FD}' : '')
    parts.push(part)
    size += Buffer.byteLength(part)
  }
  return parts.join('')
}

const firstStalls = []
for (let i = 0; i < FIRST_COPY_STARTS; i++) firstStalls.push(await firstLargeCopyStall())
printFigure('first_copy_cjk_1mib_list_stall_ms_p50', percentile(firstStalls, 0.5), 'ms')
printFigure('first_copy_cjk_1mib_list_stall_ms_max', Math.max(...firstStalls), 'ms')
if (process.env.BENCH_FIRST_COPY_ONLY) process.exit(0)

// The list window is shown, as a user looking at it would have it: a hidden page lays out nothing.
const desktop = await startDesktop({ settings: { autoHideWindow: false } })
const { session, list } = desktop
const host = desktop.program.child.pid
try {
  await list.waitForSelector('#app [data-page="list"]', { timeout: 30000 })
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'about', url: '/about' } })
  const other = await desktop.program.page('/about')
  await other.waitForFunction(() => !!window.__vellumine)
  // The stored rows are looked for from a window of their own: the other window's calls would
  // wait for its own queries.
  await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'tags', url: '/tags' } })
  const checker = await desktop.program.page('/tags')
  await checker.waitForFunction(() => !!window.__vellumine)
  const otherCalls = slowestCall(other)
  const listCalls = slowestCall(list, 50)
  const listStall = longestStall(list, STALL_TIMER_MS)
  const rowWith = async (head) => {
    const rows = await invokeIn(checker, 'plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: 'SELECT id FROM clipboard_items WHERE substr(content, 1, $2) = $1',
      values: [head, [...head].length],
    })
    return rows[0]?.id
  }
  await sleep(3000)
  const renderer = await rendererOf(list, host)

  // The burst.
  const start = { host: residentMb(host), hostOwn: residentMb(host, 'RssAnon'), renderer: residentMb(renderer) }
  const peak = { host: start.host, renderer: start.renderer }
  const sampler = setInterval(() => {
    peak.host = Math.max(peak.host, residentMb(host))
    peak.renderer = Math.max(peak.renderer, residentMb(renderer))
  }, 100)
  await otherCalls.start()
  await listCalls.start()
  const heads = []
  for (let i = 0; i < BURST; i++) {
    const head = `burst ${i} ${Math.random()}\n`
    heads.push(head)
    await copyToClipboard(session, textOf(head, 5_000_000))
    await sleep(BURST_GAP_MS)
  }
  const burstStarted = Date.now()
  let stored = 0
  while (Date.now() - burstStarted < 120000) {
    stored = 0
    for (const head of heads) stored += (await rowWith(head)) !== undefined ? 1 : 0
    if (stored === heads.length) break
    await sleep(500)
  }
  printFigure('burst_5mb_stored', stored, `of ${BURST}`)
  printFigure('burst_5mb_max_list_call_ms', await listCalls.stop(), 'ms')
  printFigure('burst_5mb_max_other_call_ms', await otherCalls.stop(), 'ms')
  await sleep(Math.max(0, SETTLED_AFTER_MS - (Date.now() - burstStarted)))
  clearInterval(sampler)
  const after = `after_${SETTLED_AFTER_MS / 1000}s`
  printFigure('burst_5mb_host_start_mb', start.host, 'MB')
  printFigure('burst_5mb_host_peak_mb', peak.host, 'MB')
  printFigure(`burst_5mb_host_${after}_mb`, residentMb(host), 'MB')
  printFigure('burst_5mb_host_own_start_mb', start.hostOwn, 'MB')
  printFigure(`burst_5mb_host_own_${after}_mb`, residentMb(host, 'RssAnon'), 'MB')
  printFigure('burst_5mb_renderer_start_mb', start.renderer, 'MB')
  printFigure('burst_5mb_renderer_peak_mb', peak.renderer, 'MB')
  printFigure(`burst_5mb_renderer_${after}_mb`, residentMb(renderer), 'MB')

  // Copies one at a time: until the new card is drawn.
  const kinds = [
    { name: 'copy_5mb', head: (i) => `five ${i} ${Math.random()}\n`, text: (head) => textOf(head, 5_000_000) },
    { name: 'copy_20mb', head: (i) => `large ${i} ${Math.random()}\n`, text: (head) => textOf(head, 20_000_000) },
    { name: 'copy_emoji_1mib', head: emojiHead, text: (head) => emojiTextOf(head, 1 << 20) },
  ]
  for (const kind of kinds) {
    const toRow = []
    const stalls = []
    const otherWaits = []
    for (let i = 0; i < LARGE_COPIES; i++) {
      const head = kind.head(i)
      const text = kind.text(head)
      await listStall.start()
      await otherCalls.start()
      const started = Date.now()
      await copyToClipboard(session, text)
      let id
      while ((id = await rowWith(head)) === undefined) {
        if (Date.now() - started > 120000) throw new Error(`${kind.name}: the copy was not stored`)
        await sleep(20)
      }
      toRow.push(Date.now() - started)
      await list.waitForFunction((cardId) => document.getElementById(String(cardId)) !== null, { timeout: 60000, polling: 50 }, id)
      // Drawn, and what follows its drawing.
      await sleep(1500)
      stalls.push(await listStall.stop())
      otherWaits.push(await otherCalls.stop())
    }
    printFigure(`${kind.name}_text_to_row_ms`, percentile(toRow, 0.5), 'ms')
    printFigure(`${kind.name}_max_list_stall_ms`, Math.max(...stalls), 'ms')
    printFigure(`${kind.name}_median_list_stall_ms`, percentile(stalls, 0.5), 'ms')
    printFigure(`${kind.name}_max_other_call_ms`, Math.max(...otherWaits), 'ms')
  }
} catch (error) {
  // What the program said last tells why a copy never arrived.
  console.error(desktop.program.output.join('').split('\n').slice(-40).join('\n'))
  throw error
} finally {
  await desktop.stop()
}
