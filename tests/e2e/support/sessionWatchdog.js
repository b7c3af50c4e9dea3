// Ends a test session once the pipe from the test process closes: when the session stops itself,
// and also when that process is gone without a word (a spec's timeout makes the runner end it with
// SIGTERM before any `after` runs; a kill -9 runs nothing at all). It runs in a process group of
// its own, so what ends the test process's group leaves it to do its work.
//   node sessionWatchdog.js ROOT ENTRY...
// Ends the processes started with each environment ENTRY ("NAME=value") in turn, each group only
// once the one before has ended, then removes the folder ROOT and what a test mounted in it.
import { readFileSync, rmSync } from 'node:fs'
import { endProcesses, processesWithEnvironment } from './processes.js'
import { unmount } from './tmpfs.js'

const [root, ...entries] = process.argv.slice(2)

// A test process that is gone has taken the other end of stderr with it.
process.stderr.on('error', () => {})
process.stdin.resume()
process.stdin.on('close', async () => {
  try {
    for (const entry of entries) await endProcesses(processesWithEnvironment(entry))
    process.exitCode = 0
  } catch (error) {
    process.stderr.write(String(error?.message ?? error))
    process.exitCode = 1
  } finally {
    // A test that was ended before its `after` leaves its mounts; the deepest go first.
    const mounts = readFileSync('/proc/self/mounts', 'utf8').split('\n').map((line) => line.split(' ')[1])
    for (const point of mounts.filter((point) => point?.startsWith(`${root}/`)).reverse()) unmount(point)
    rmSync(root, { recursive: true, force: true })
  }
})
