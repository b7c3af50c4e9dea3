// The CPU share of a process tree (the host and every engine process under it), read from /proc.
import { readdirSync } from 'node:fs'
import { cpuTicksAt, statFields } from '../support/processes.js'

// Linux counts process times in ticks of 1/100 s.
const TICKS_PER_SECOND = 100

// Process id -> parent id, for every process now running.
function parents() {
  const parentOf = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      parentOf.set(Number(name), Number(statFields(`/proc/${name}/stat`)[1]))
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
      ticks.set(id, cpuTicksAt(`/proc/${id}/stat`))
    } catch {
      // gone meanwhile
    }
  }
  return ticks
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// The share of one core, in per cent, that the tree under ROOT used over the next WINDOW_MS.
export async function cpuShare(root, windowMs) {
  const before = treeTicks(root)
  const start = performance.now()
  await sleep(windowMs)
  const after = treeTicks(root)
  const seconds = (performance.now() - start) / 1000
  let used = 0
  for (const [id, now] of after) used += now - (before.get(id) ?? 0)
  return (100 * used) / TICKS_PER_SECOND / seconds
}

// The share of one core, in per cent, that each process or thread of STATS ({name: stat file}) used
// over the next WINDOW_MS: {name: share}.
export async function cpuSharesAt(stats, windowMs) {
  const entries = Object.entries(stats)
  const before = entries.map(([, path]) => cpuTicksAt(path))
  const start = performance.now()
  await sleep(windowMs)
  const after = entries.map(([, path]) => cpuTicksAt(path))
  const seconds = (performance.now() - start) / 1000
  return Object.fromEntries(entries.map(([name], i) => [name, (100 * (after[i] - before[i])) / TICKS_PER_SECOND / seconds]))
}
