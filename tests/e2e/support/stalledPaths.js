// A hung mount without a mount: the program runs under strace, which holds the named system calls
// on the given paths (and on descriptors open on them) for five minutes, as a network share that
// stopped answering holds them. The tracer stays until its delay is over: a test kills it itself
// (program.child, the wrapper's process, is strace).
import { chmodSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { join } from 'node:path'
import { executable } from './program.js'
import { processesRunning } from './processes.js'

/** A reason to skip a test on a machine without strace, else false. */
export const noStrace = spawnSync('strace', ['-V']).error ? 'needs strace' : false

/** The x86-64 numbers of the system calls that read a file's bytes, and that look at a path. */
export const READ_CALLS = [0, 17] // read, pread64
export const STAT_CALLS = [4, 6, 262, 332] // stat, lstat, newfstatat, statx

/**
 * A program file for startDesktop({program}) that starts the testing program under strace, holding
 * the system calls CALLS (strace's -e names, "%stat,%file" by default) on each of PATHS.
 */
export function stallingProgram(folder, paths, calls = '%stat,%file') {
  const wrapper = join(folder, 'stalling-program')
  const named = paths.map((path) => `-P '${path}'`).join(' ')
  writeFileSync(wrapper, `#!/bin/sh
exec strace -f -qq --seccomp-bpf -o /dev/null ${named} -e trace=${calls} -e inject=${calls}:delay_enter=300s '${executable}' "$@"
`)
  chmodSync(wrapper, 0o755)
  return wrapper
}

const tracerOf = (id) => Number(/TracerPid:\s+(\d+)/.exec(readFileSync(`/proc/${id}/status`, 'utf8'))[1])

/** The program's own process, traced by PROGRAM's strace. */
export const tracedHost = (program) => processesRunning(executable).find((id) => tracerOf(id) === program.child.pid)

/** How many threads of process ID strace holds at the start of one of the system calls NUMBERS. */
export function threadsHeldIn(id, numbers) {
  let held = 0
  for (const thread of readdirSync(`/proc/${id}/task`)) {
    try {
      const stat = readFileSync(`/proc/${id}/task/${thread}/stat`, 'utf8')
      const state = stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3)
      const call = Number(readFileSync(`/proc/${id}/task/${thread}/syscall`, 'utf8').split(' ')[0])
      if (state === 't' && numbers.includes(call)) held++
    } catch {
      // gone meanwhile
    }
  }
  return held
}
