// The CPU the program takes while nobody uses it: the share of one core that its processes (the host
// and every engine process under it) use over 10 s, with the list window hidden and then shown, the
// watcher listening (so the footer's rings pulse). Medians over BENCH_RUNS pairs.
// The program starts as a user starts it, with no engine flags; BENCH_ENGINE_FLAGS sets them
// (BENCH_ENGINE_FLAGS=--disable-gpu starts it the way the tests do).
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { cpuShare, sleep } from './processCpu.js'
import { percentile, printFigure } from './stats.js'

const RUNS = Number(process.env.BENCH_RUNS ?? 3)
const WINDOW_MS = Number(process.env.BENCH_WINDOW_MS ?? 10000)
const SETTLE_MS = 3000

const desktop = await startDesktop({
  settings: { autoHideWindow: false },
  env: { QTWEBENGINE_CHROMIUM_FLAGS: process.env.BENCH_ENGINE_FLAGS ?? '' },
})
try {
  const { list, program } = desktop
  await list.waitForSelector('.listening.active', { timeout: 60000 })
  const root = program.child.pid
  // The list page keeps running while its window is hidden, so the window itself is asked.
  const visible = (shown) =>
    waitFor(`the list window ${shown ? 'shown' : 'hidden'}`, async () => (await invokeIn(list, 'plugin:window|is_visible', {})) === shown)

  const hidden = []
  const shown = []
  for (let run = 0; run < RUNS; run++) {
    await invokeIn(list, 'plugin:window|hide', { label: 'list' })
    await visible(false)
    await sleep(SETTLE_MS)
    hidden.push(await cpuShare(root, WINDOW_MS))
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await visible(true)
    await sleep(SETTLE_MS)
    shown.push(await cpuShare(root, WINDOW_MS))
  }
  printFigure('idle_hidden_cpu_pct', percentile(hidden, 0.5), '%')
  printFigure('idle_shown_cpu_pct', percentile(shown, 0.5), '%')
} finally {
  await desktop.stop()
}
