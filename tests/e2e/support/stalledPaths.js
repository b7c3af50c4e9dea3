// A hung mount without a mount: the program runs under strace, which holds the named system calls
// on the given paths (and on descriptors open on them) for five minutes, as a network share that
// stopped answering holds them. The tracer stays until its delay is over: a test kills it itself
// (program.child, the wrapper's process, is strace).
import { chmodSync, closeSync, mkdirSync, openSync, readFileSync, readSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs'
import { spawn, spawnSync } from 'node:child_process'
import { join } from 'node:path'
import { executable, waitFor, withOutputOf } from './program.js'
import { isRunning, processesRunning, statFields } from './processes.js'
import { mountTmpfs, unmount } from './tmpfs.js'

// How many pieces of work the program runs at once on one mount.
export const PER_MOUNT = 8

/**
 * A folder in FOLDER on a mount of its own (a small tmpfs), for the files that strace holds: the
 * program then finds the work on them to be work for another mount than the test's other files,
 * as it would for a network share. Needs root (see tmpfsUnavailable); end it with leaveMount.
 */
export function mountOfItsOwn(folder) {
  const mount = join(folder, 'hung-mount')
  mkdirSync(mount)
  mountTmpfs(mount, 4 << 20)
  return mount
}

export const leaveMount = (mount) => unmount(mount)

/** A reason to skip a test on a machine without strace, else false. */
export const noStrace = spawnSync('strace', ['-V']).error ? 'needs strace' : false

// The x86-64 system calls that read a file's bytes or look at a path, and where each names its file:
// the argument that holds the descriptor, or the address of the path's name.
export const READ_CALLS = { 0: { fd: 0 }, 17: { fd: 0 } } // read, pread64
export const STAT_CALLS = { 4: { name: 0 }, 6: { name: 0 }, 262: { name: 1 }, 332: { name: 1 } } // stat, lstat, newfstatat, statx
export const RENAME_CALLS = { 82: { name: 0 }, 264: { name: 1 }, 316: { name: 1 } } // rename, renameat, renameat2: the old name
export const WRITE_CALLS = { 1: { fd: 0 }, 18: { fd: 0 }, 20: { fd: 0 } } // write, pwrite64, writev
// Every call that names a path: the looks, and readlink, readlinkat, open, openat, unlink, unlinkat.
export const PATH_CALLS = { ...STAT_CALLS, 89: { name: 0 }, 267: { name: 1 }, 2: { name: 0 }, 257: { name: 1 }, 87: { name: 0 }, 263: { name: 1 } }

/**
 * A program file for startDesktop({program}) that starts the testing program under strace, holding
 * the system calls CALLS (strace's -e names, "%stat,%file" by default) on each of PATHS (on any
 * path, when PATHS is empty). ASIDE: strace runs beside the program, which is then the started
 * process itself (program.child), ending with its own code once its tracer is gone.
 */
export function stallingProgram(folder, paths, calls = '%stat,%file', { aside = false } = {}) {
  const wrapper = join(folder, 'stalling-program')
  const named = paths.map((path) => `-P '${path}'`).join(' ')
  writeFileSync(wrapper, `#!/bin/sh
exec strace ${aside ? '-D ' : ''}-f -qq --seccomp-bpf -o /dev/null ${named} -e trace=${calls} -e inject=${calls}:delay_enter=300s '${executable}' "$@"
`)
  chmodSync(wrapper, 0o755)
  return wrapper
}

/** The process that traces process ID; 0 for none. */
export const tracerOf = (id) => Number(/TracerPid:\s+(\d+)/.exec(readFileSync(`/proc/${id}/status`, 'utf8'))[1])

/**
 * Ends PROGRAM, started from stallingProgram with ASIDE, by SIGTERM: once its process has ended, the
 * tracer, which holds the thread it stopped until its delay is over, is killed, so that the process
 * can be reaped. Answers how it exited.
 */
export async function endedBySigterm(program) {
  const host = program.child.pid
  const tracer = tracerOf(host)
  program.child.kill('SIGTERM')
  await waitFor('the program to end', async () => !isRunning(host)).catch(withOutputOf(program))
  process.kill(tracer, 'SIGKILL')
  return program.exited
}

/** The program's own process, traced by PROGRAM's strace. */
export const tracedHost = (program) => processesRunning(executable).find((id) => tracerOf(id) === program.child.pid)

// The path a stopped thread's call names: its descriptor's file, or the name at the call's address.
function pathOfCall(id, thread, call, args) {
  if ('fd' in call) return readlinkSync(`/proc/${id}/fd/${Number(args[call.fd])}`)
  const memory = openSync(`/proc/${id}/task/${thread}/mem`, 'r')
  try {
    const name = Buffer.alloc(4096)
    const read = readSync(memory, name, 0, name.length, args[call.name])
    const end = name.indexOf(0)
    return name.toString('utf8', 0, end >= 0 && end < read ? end : read)
  } finally {
    closeSync(memory)
  }
}

/**
 * How many threads of process ID strace holds at the start of one of CALLS (READ_CALLS, STAT_CALLS,
 * RENAME_CALLS, WRITE_CALLS or PATH_CALLS) on PATHS (one path or a list). Every such call stops a moment for strace to look at it,
 * so the path tells a held call from a passing one.
 */
export function threadsHeldOn(id, calls, paths) {
  const held = new Set([paths].flat())
  let count = 0
  for (const thread of readdirSync(`/proc/${id}/task`)) {
    try {
      const [state] = statFields(`/proc/${id}/task/${thread}/stat`)
      const [number, ...args] = readFileSync(`/proc/${id}/task/${thread}/syscall`, 'utf8').trim().split(' ')
      const call = calls[Number(number)]
      if (state === 't' && call && held.has(pathOfCall(id, thread, call, args.map(BigInt)))) count++
    } catch {
      // gone meanwhile, or its call ended
    }
  }
  return count
}

/**
 * Holds, from now on, the system calls CALLS (strace's -e names) of the running process ID on each
 * of PATHS, as a mount that stops answering would, until release(): strace attaches to every thread
 * it has (and each it makes later), and once it lets go the held calls go on. Slower than
 * stallingProgram's, which filters in the kernel but can never let go.
 */
export async function holdPaths(id, paths, calls = '%stat,%file') {
  const tracer = spawn('strace', ['-f', '-qq', '-o', '/dev/null', '-p', String(id), ...paths.flatMap((path) => ['-P', path]),
    '-e', `trace=${calls}`, '-e', `inject=${calls}:delay_enter=300s`], { stdio: 'ignore' })
  const traced = () => readdirSync(`/proc/${id}/task`).every((thread) => {
    try {
      return tracerOf(`${id}/task/${thread}`) === tracer.pid
    } catch {
      return true // gone meanwhile
    }
  })
  await waitFor('strace attached to every thread', async () => tracer.exitCode === null && traced())
  return {
    async release() {
      tracer.kill('SIGKILL')
      await waitFor('strace gone', async () => !isRunning(tracer.pid))
    },
  }
}
