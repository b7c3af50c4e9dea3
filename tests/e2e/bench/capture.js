// The first picture copied after a start into a folder of 50,000 pictures (see firstPicture.js),
// over BENCH_FIRST_PICTURE_STARTS starts (BENCH_FIRST_PICTURE_ONLY=1 stops there). From an xclip
// copy to the clipboard-change event in the list page: latency, and how many of a burst of copies
// were seen; then from a large copy (5 MB and 20 MB of text, a 3000 x 2000 PNG of
// about 10 MB) to its stored row, with the slowest bridge calls of the windows meanwhile.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { makeTestPicture } from '../support/helpers.js'
import { firstPictureTimes } from './firstPicture.js'
import { slowestCall } from './slowestCall.js'
import { percentile, printFigure } from './stats.js'

const COPIES = Number(process.env.BENCH_COPIES ?? 200)
const BURST = Number(process.env.BENCH_BURST ?? 100)
const LARGE_COPIES = Number(process.env.BENCH_LARGE_COPIES ?? 5)
const FIRST_PICTURE_STARTS = Number(process.env.BENCH_FIRST_PICTURE_STARTS ?? 5)

const firstPicture = await firstPictureTimes(FIRST_PICTURE_STARTS)
printFigure('capture_first_picture_in_50k_folder_to_row_ms_p50', percentile(firstPicture.first, 0.5), 'ms')
printFigure('capture_first_picture_in_50k_folder_to_row_ms_max', Math.max(...firstPicture.first), 'ms')
printFigure('capture_next_picture_in_50k_folder_to_row_ms_p50', percentile(firstPicture.next, 0.5), 'ms')
printFigure('capture_next_picture_in_50k_folder_to_row_ms_max', Math.max(...firstPicture.next), 'ms')
if (process.env.BENCH_FIRST_PICTURE_ONLY) process.exit(0)

const desktop = await startDesktop({ settings: { enableImageSave: true } })
const { session, list: page } = desktop
try {
  await page.waitForSelector('#app [data-page="list"]', { timeout: 30000 })
  await page.evaluate(() => {
    window.seen = new Map()
    window.__vellumine.listen('clipboard-change', (event) => {
      const { type, content } = event.payload
      if (type === 'text' && content.length < 100000) window.seen.set(content, Date.now())
    })
  })
  const waitSeen = (text) => page.waitForFunction((t) => window.seen.has(t), { timeout: 10000, polling: 20 }, text)
    .then(() => page.evaluate((t) => window.seen.get(t), text))
    .catch(async (error) => {
      const last = await page.evaluate(() => [...window.seen.keys()].slice(-3))
      throw new Error(`${text} was not seen (last seen: ${JSON.stringify(last)}): ${error.message}`)
    })

  const latencies = []
  for (let i = 0; i < COPIES; i++) {
    const text = `capture ${i} ${Math.random()}`
    const started = Date.now()
    await copyToClipboard(session, text)
    latencies.push((await waitSeen(text)) - started)
  }
  printFigure('capture_latency_p50_ms', percentile(latencies, 0.5), 'ms')
  printFigure('capture_latency_p95_ms', percentile(latencies, 0.95), 'ms')

  const texts = Array.from({ length: BURST }, (_, i) => `burst ${i} ${Math.random()}`)
  for (const text of texts) await copyToClipboard(session, text)
  await new Promise((resolve) => setTimeout(resolve, 3000))
  const seen = await page.evaluate((list) => list.filter((t) => window.seen.has(t)).length, texts)
  printFigure('burst_seen', seen, `of ${BURST}`)

  const count = async (query, values = []) => {
    const rows = await invokeIn(page, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query, values })
    return Array.isArray(rows) ? rows[0].n : 0
  }
  // From the copy to its row; the list's own work on it afterwards is left to settle before the next.
  const timeToRow = async (copy, stored) => {
    const started = Date.now()
    await copy()
    const deadline = started + 120000
    while (!(await stored())) {
      if (Date.now() > deadline) throw new Error('a large copy was not stored')
      await new Promise((resolve) => setTimeout(resolve, 20))
    }
    const elapsed = Date.now() - started
    await new Promise((resolve) => setTimeout(resolve, 3000))
    return { started, elapsed }
  }

  // A large text from the copy to its row, and meanwhile the slowest bridge call of the list window
  // and of another window, each calling back to back. The other window looks for the row.
  await invokeIn(page, 'plugin:webview|create_webview_window', { options: { label: 'about', url: '/about' } })
  const other = await desktop.program.page('/about')
  await other.waitForFunction(() => !!window.__vellumine)
  const listCalls = slowestCall(page)
  const otherCalls = slowestCall(other)
  const rowsAfter = async (id) => {
    const rows = await invokeIn(other, 'plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n, coalesce(max(id), 0) AS last FROM clipboard_items WHERE id > $1', values: [id],
    })
    return rows[0]
  }
  const words = 'the quick brown fox jumps over the lazy dog and keeps on running through the field\n'
  const largeText = async (bytes, copies) => {
    const toRow = []
    const listCall = []
    const otherCall = []
    for (let i = 0; i < copies; i++) {
      const head = `large ${i} ${Math.random()}\n`
      const text = head + words.repeat(Math.ceil((bytes - head.length) / words.length))
      const { last } = await rowsAfter(0)
      await listCalls.start()
      await otherCalls.start()
      const started = Date.now()
      await copyToClipboard(session, text)
      while ((await rowsAfter(last)).n === 0) {
        if (Date.now() - started > 120000) throw new Error('a large copy was not stored')
        await new Promise((resolve) => setTimeout(resolve, 20))
      }
      toRow.push(Date.now() - started)
      // The list shows the new row meanwhile.
      await new Promise((resolve) => setTimeout(resolve, 3000))
      listCall.push(await listCalls.stop())
      otherCall.push(await otherCalls.stop())
    }
    return { toRow, listCall, otherCall }
  }

  // For comparison: the slowest answers over a few seconds with nothing copied.
  await listCalls.start()
  await otherCalls.start()
  await new Promise((resolve) => setTimeout(resolve, 5000))
  printFigure('capture_idle_max_list_call_ms', await listCalls.stop(), 'ms')
  printFigure('capture_idle_max_other_call_ms', await otherCalls.stop(), 'ms')

  const fiveMb = await largeText(5_000_000, LARGE_COPIES)
  printFigure('capture_5mb_text_to_row_ms', percentile(fiveMb.toRow, 0.5), 'ms')
  printFigure('capture_5mb_text_to_row_p95_ms', percentile(fiveMb.toRow, 0.95), 'ms')
  printFigure('capture_max_other_call_ms', Math.max(...fiveMb.otherCall), 'ms')
  printFigure('capture_5mb_max_list_call_ms', Math.max(...fiveMb.listCall), 'ms')
  const twentyMb = await largeText(20_000_000, LARGE_COPIES)
  printFigure('capture_20mb_text_to_row_ms', percentile(twentyMb.toRow, 0.5), 'ms')
  printFigure('capture_20mb_max_other_call_ms', Math.max(...twentyMb.otherCall), 'ms')
  printFigure('capture_20mb_max_list_call_ms', Math.max(...twentyMb.listCall), 'ms')

  const png = readFileSync(await makeTestPicture(join(session.root, 'large.png'), 3000, 2000, 7))
  const imageTimes = []
  for (let i = 0; i < LARGE_COPIES; i++) {
    const before = await count("SELECT count(*) AS n FROM clipboard_items WHERE type = 'image'")
    imageTimes.push((await timeToRow(() => copyToClipboard(session, png, 'image/png'),
      async () => (await count("SELECT count(*) AS n FROM clipboard_items WHERE type = 'image'")) > before)).elapsed)
  }
  printFigure('capture_10mb_image_ms', percentile(imageTimes, 0.5), 'ms')
  printFigure('capture_10mb_image_p95_ms', percentile(imageTimes, 0.95), 'ms')
} finally {
  await desktop.stop()
}
