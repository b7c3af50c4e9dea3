// From an xclip copy to the clipboard-change event in the list page: latency, and how many of a
// burst of copies were seen.
import { startSession } from '../support/session.js'
import { startProgram } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { percentile, printFigure } from './stats.js'

const COPIES = Number(process.env.BENCH_COPIES ?? 200)
const BURST = Number(process.env.BENCH_BURST ?? 100)

const session = await startSession()
const program = await startProgram(session)
try {
  const page = await program.page('/list')
  await page.waitForFunction(() => !!window.__vellumine)
  await page.evaluate(() => {
    window.seen = new Map()
    window.__vellumine.listen('clipboard-change', (event) => {
      if (event.payload.type === 'text') window.seen.set(event.payload.content, Date.now())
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
} finally {
  await program.stop()
  await session.stop()
}
