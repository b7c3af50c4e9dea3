// What following the screen's stacking order costs on a crowded desktop: another program maps none,
// 300, 500 and 2,000 windows (BENCH_WINDOWS) and moves one of them 100 times a second
// (BENCH_MOVES), while the list window is shown and while it is hidden. Prints the CPU share of the
// program's GUI thread and of the X server, and the list page's slowest small call, medians over
// BENCH_RUNS rounds.
import { spawn } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, waitFor } from '../support/program.js'
import { cpuSharesAt, sleep } from './processCpu.js'
import { slowestCall } from './slowestCall.js'
import { percentile, printFigure } from './stats.js'

const busyWindows = fileURLToPath(new URL('../../../build/busy_windows', import.meta.url))
const COUNTS = (process.env.BENCH_WINDOWS ?? '0,300,500,2000').split(',').map(Number)
const MOVES = Number(process.env.BENCH_MOVES ?? 100)
const RUNS = Number(process.env.BENCH_RUNS ?? 3)
const WINDOW_MS = Number(process.env.BENCH_WINDOW_MS ?? 5000)
const SETTLE_MS = 1500

// Another program's COUNT windows, one moving; stopped by closing its input.
async function startBusyWindows(session, count) {
  const child = spawn(busyWindows, [String(count), String(MOVES)], { env: session.env, stdio: ['pipe', 'pipe', 'inherit'] })
  const exited = new Promise((resolve) => child.once('exit', resolve))
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (text) => String(text).includes('ready') && resolve())
    child.once('exit', (code) => reject(new Error(`busy_windows ended with ${code}`)))
  })
  return {
    async stop() {
      child.stdin.end()
      await exited
    },
  }
}

const desktop = await startDesktop({ settings: { autoHideWindow: false } })
try {
  const { list, program, session } = desktop
  await listStarted(list)
  const visible = (shown) =>
    waitFor(`the list window ${shown ? 'shown' : 'hidden'}`, async () => (await invokeIn(list, 'plugin:window|is_visible', { label: 'list' })) === shown)
  const pid = program.child.pid
  // The GUI thread's id is the process's own.
  const stats = { gui: `/proc/${pid}/task/${pid}/stat`, xserver: `/proc/${session.xvfbPid}/stat` }

  for (const count of COUNTS) {
    const figures = { shown: { gui: [], xserver: [], call: [] }, hidden: { gui: [], xserver: [], call: [] } }
    const busy = await startBusyWindows(session, count)
    try {
      for (let run = 0; run < RUNS; run++) {
        for (const state of ['shown', 'hidden']) {
          await invokeIn(list, `plugin:window|${state === 'shown' ? 'show' : 'hide'}`, { label: 'list' })
          await visible(state === 'shown')
          await sleep(SETTLE_MS)
          const calls = slowestCall(list, 50)
          await calls.start()
          const shares = await cpuSharesAt(stats, WINDOW_MS)
          figures[state].call.push(await calls.stop())
          figures[state].gui.push(shares.gui)
          figures[state].xserver.push(shares.xserver)
        }
      }
    } finally {
      await busy.stop()
    }
    for (const state of ['shown', 'hidden']) {
      const key = `windows_${count}_list_${state}`
      printFigure(`${key}_gui_thread_cpu_pct`, percentile(figures[state].gui, 0.5), '%')
      printFigure(`${key}_x_server_cpu_pct`, percentile(figures[state].xserver, 0.5), '%')
      printFigure(`${key}_slowest_call_ms`, percentile(figures[state].call, 0.5), 'ms')
    }
  }
} finally {
  await desktop.stop()
}
