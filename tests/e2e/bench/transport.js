// Large copied texts on their way between the host and the pages:
// - a burst of ten 5 MB copies 200 ms apart: how many were stored, the host's memory at the start,
//   at its highest and a minute after the last copy, and the slowest call of another window meanwhile;
// - 20 MB copies one at a time: time to the stored row, the longest stall of the list page's main
//   thread and the slowest call of another window while each travels.
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { residentMb } from './hostMemory.js'
import { longestStall } from './longestStall.js'
import { slowestCall } from './slowestCall.js'
import { percentile, printFigure } from './stats.js'

const BURST = Number(process.env.BENCH_BURST ?? 10)
const BURST_GAP_MS = Number(process.env.BENCH_BURST_GAP_MS ?? 200)
const SETTLED_AFTER_MS = Number(process.env.BENCH_SETTLED_AFTER_MS ?? 60000)
const LARGE_COPIES = Number(process.env.BENCH_LARGE_COPIES ?? 3)

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
const words = 'the quick brown fox jumps over the lazy dog and keeps on running through the field\n'
const textOf = (head, bytes) => head + words.repeat(Math.ceil((bytes - head.length) / words.length))

const desktop = await startDesktop()
const { session, list } = desktop
const host = desktop.program.child.pid
try {
  await list.waitForSelector('#app [data-page="list"]', { timeout: 30000 })
  await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'about', url: '/about' } })
  const other = await desktop.program.page('/about')
  await other.waitForFunction(() => !!window.__vellumine)
  // The stored rows are looked for from a window of their own: the other window's calls would
  // wait for its own queries.
  await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'tags', url: '/tags' } })
  const checker = await desktop.program.page('/tags')
  await checker.waitForFunction(() => !!window.__vellumine)
  const otherCalls = slowestCall(other)
  const listStall = longestStall(list)
  const storedWith = async (head) => {
    const rows = await invokeIn(checker, 'plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n FROM clipboard_items WHERE substr(content, 1, $2) = $1',
      values: [head, head.length],
    })
    return rows[0].n
  }
  await sleep(3000)

  // The burst.
  const startMb = residentMb(host)
  const startAnonMb = residentMb(host, 'RssAnon')
  let peakMb = startMb
  const sampler = setInterval(() => { peakMb = Math.max(peakMb, residentMb(host)) }, 100)
  await otherCalls.start()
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
    for (const head of heads) stored += (await storedWith(head)) > 0 ? 1 : 0
    if (stored === heads.length) break
    await sleep(500)
  }
  printFigure('burst_5mb_stored', stored, `of ${BURST}`)
  printFigure('burst_5mb_max_other_call_ms', await otherCalls.stop(), 'ms')
  await sleep(Math.max(0, SETTLED_AFTER_MS - (Date.now() - burstStarted)))
  clearInterval(sampler)
  printFigure('burst_5mb_host_start_mb', startMb, 'MB')
  printFigure('burst_5mb_host_peak_mb', peakMb, 'MB')
  printFigure(`burst_5mb_host_after_${SETTLED_AFTER_MS / 1000}s_mb`, residentMb(host), 'MB')
  printFigure('burst_5mb_host_own_start_mb', startAnonMb, 'MB')
  printFigure(`burst_5mb_host_own_after_${SETTLED_AFTER_MS / 1000}s_mb`, residentMb(host, 'RssAnon'), 'MB')

  // 20 MB copies one at a time.
  const toRow = []
  const stalls = []
  const otherWaits = []
  for (let i = 0; i < LARGE_COPIES; i++) {
    const head = `large ${i} ${Math.random()}\n`
    const text = textOf(head, 20_000_000)
    await listStall.start()
    await otherCalls.start()
    const started = Date.now()
    await copyToClipboard(session, text)
    while ((await storedWith(head)) === 0) {
      if (Date.now() - started > 120000) throw new Error('a 20 MB copy was not stored')
      await sleep(20)
    }
    toRow.push(Date.now() - started)
    // The list shows the new row meanwhile.
    await sleep(3000)
    stalls.push(await listStall.stop())
    otherWaits.push(await otherCalls.stop())
  }
  printFigure('copy_20mb_text_to_row_ms', percentile(toRow, 0.5), 'ms')
  printFigure('copy_20mb_max_list_stall_ms', Math.max(...stalls), 'ms')
  printFigure('copy_20mb_max_other_call_ms', Math.max(...otherWaits), 'ms')
} finally {
  await desktop.stop()
}
