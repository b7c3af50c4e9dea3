// The CPU the program takes while nobody uses it: the share of one core that its processes (the host
// and every engine process under it) use over 10 s, with the list window hidden and then shown, the
// watcher listening (so the footer's rings pulse). Medians over BENCH_RUNS pairs.
// The program starts as a user starts it, with no engine flags; BENCH_ENGINE_FLAGS sets them
// (BENCH_ENGINE_FLAGS=--disable-gpu starts it the way the tests do).
import { readdirSync, readFileSync } from 'node:fs'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { percentile, printFigure } from './stats.js'

const RUNS = Number(process.env.BENCH_RUNS ?? 3)
const WINDOW_MS = Number(process.env.BENCH_WINDOW_MS ?? 10000)
const SETTLE_MS = 3000
// Linux counts process times in ticks of 1/100 s.
const TICKS_PER_SECOND = 100

// Process id -> parent id, for every process now running.
function parents() {
  const parentOf = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      // The name in brackets may hold blanks; the fields after it are plain.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      parentOf.set(Number(name), Number(fields[1]))
    } catch {
      // gone meanwhile
    }
  }
  return parentOf
}

// Ticks of user and system time so far of ROOT and every process below it, by process id.
function treeTicks(root) {
  const parentOf = parents()
  const ticks = new Map()
  for (const id of parentOf.keys()) {
    let up = id
    while (up && up !== root) up = parentOf.get(up)
    if (up !== root) continue
    try {
      const stat = readFileSync(`/proc/${id}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      ticks.set(id, Number(fields[11]) + Number(fields[12]))
    } catch {
      // gone meanwhile
    }
  }
  return ticks
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// The share of one core, in per cent, that the tree used over the next WINDOW_MS.
async function cpuShare(root) {
  const before = treeTicks(root)
  const start = performance.now()
  await sleep(WINDOW_MS)
  const after = treeTicks(root)
  const seconds = (performance.now() - start) / 1000
  let used = 0
  for (const [id, now] of after) used += now - (before.get(id) ?? 0)
  return (100 * used) / TICKS_PER_SECOND / seconds
}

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
    hidden.push(await cpuShare(root))
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await visible(true)
    await sleep(SETTLE_MS)
    shown.push(await cpuShare(root))
  }
  printFigure('idle_hidden_cpu_pct', percentile(hidden, 0.5), '%')
  printFigure('idle_shown_cpu_pct', percentile(shown, 0.5), '%')
} finally {
  await desktop.stop()
}
