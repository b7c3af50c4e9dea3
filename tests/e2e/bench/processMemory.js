// Memory of the program's processes, read from /proc.
import { readdirSync, readFileSync } from 'node:fs'
import { cpuTicksAt, statFields } from '../support/processes.js'

// The resident memory of the process in MB, or one part of it: RssAnon is its own (not pages of
// files it maps, such as the history database).
export function residentMb(pid, field = 'VmRSS') {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(status)[1]) / 1024
}

function parentOf(pid) {
  try {
    return Number(statFields(`/proc/${pid}/stat`)[1])
  } catch {
    return 0
  }
}

const cpuTicks = (pid) => cpuTicksAt(`/proc/${pid}/stat`)

// The web engine's renderer processes below the host.
function renderers(hostPid) {
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => {
    let ancestor = parentOf(pid)
    while (ancestor > 1 && ancestor !== hostPid) ancestor = parentOf(ancestor)
    if (ancestor !== hostPid) return false
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer')
    } catch {
      return false
    }
  })
}

// The renderer that runs PAGE: the one whose processor time grows while the page spins.
export async function rendererOf(page, hostPid) {
  const candidates = renderers(hostPid)
  const before = new Map(candidates.map((pid) => [pid, cpuTicks(pid)]))
  await page.evaluate(() => {
    const end = performance.now() + 600
    while (performance.now() < end);
  })
  let best = 0
  let bestGrowth = -1
  for (const pid of candidates) {
    const growth = cpuTicks(pid) - before.get(pid)
    if (growth > bestGrowth) [best, bestGrowth] = [pid, growth]
  }
  return best
}
