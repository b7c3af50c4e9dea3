// Processes a test started that are not its children: a relaunched program runs in a process
// session of its own, so only /proc finds it and only its disappearance from there says it ended.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs'
import { HANG_MS } from './bounds.js'

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

function processIds() {
  return readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)
}

// Processes whose executable is FILE, by process id.
export function processesRunning(file) {
  return processIds().filter((id) => {
    try {
      return readlinkSync(`/proc/${id}/exe`) === file
    } catch {
      return false // gone, or not ours to read
    }
  })
}

// Processes other than this one that were started with ENTRY ("NAME=value") in their environment.
export function processesWithEnvironment(entry) {
  const wanted = `\0${entry}\0`
  return processIds().filter((id) => {
    if (id === process.pid) return false
    try {
      return `\0${readFileSync(`/proc/${id}/environ`, 'latin1')}`.includes(wanted)
    } catch {
      return false
    }
  })
}

// The fields of the /proc stat file at PATH after the name in brackets, which may hold blanks: the
// state first, then the parent's id, and so on.
export function statFields(path) {
  const stat = readFileSync(path, 'latin1')
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ')
}

// Ticks of user and system time so far of the process or thread whose stat file is at PATH.
export function cpuTicksAt(path) {
  const fields = statFields(path)
  return Number(fields[11]) + Number(fields[12])
}

// A zombie has closed its files and written its last byte; only its parent's wait is missing.
export function isRunning(id) {
  try {
    return statFields(`/proc/${id}/stat`)[0] !== 'Z'
  } catch {
    return false
  }
}

async function allEnded(ids, timeoutMs) {
  const deadline = Date.now() + timeoutMs
  while (ids.some(isRunning)) {
    if (Date.now() > deadline) return false
    await sleep(50)
  }
  return true
}

function signal(ids, name) {
  for (const id of ids) {
    try {
      process.kill(id, name)
    } catch {
      // ended meanwhile
    }
  }
}

// Asks IDS to end (SIGTERM: the program saves its stores), kills what still runs after GRACE_MS,
// and resolves once every one has ended, so its folders can go.
export async function endProcesses(ids, graceMs = 5000) {
  signal(ids, 'SIGTERM')
  if (await allEnded(ids, graceMs)) return
  signal(ids, 'SIGKILL')
  if (!(await allEnded(ids, HANG_MS))) throw new Error(`processes ${ids.filter(isRunning).join(', ')} did not end`)
}
