// The small programs that the build makes for end-to-end tests (build/test-helpers).
import { execFile, spawn } from 'node:child_process'
import { closeSync, mkdtempSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { promisify } from 'node:util'
import { executable } from './program.js'

const helpers = join(dirname(executable), 'test-helpers')
const run = promisify(execFile)

// A PNG of coloured blocks whose pixels stray by up to NOISE (more noise, larger file).
export async function makeTestPicture(path, width, height, noise = 0) {
  await run(join(helpers, 'image_tool'), ['make', String(width), String(height), String(noise), path])
  return path
}

// {expected: [w, h], actual: [w, h], maxBlockError}: block means, so a JPEG of the same picture
// differs by a few levels and a cut or garbled one by far more.
export async function comparePictures(expectedPath, actualPath) {
  const { stdout } = await run(join(helpers, 'image_tool'), ['compare', expectedPath, actualPath], { maxBuffer: 1 << 20 })
  return JSON.parse(stdout)
}

// A 64 x 64 PNG: a black square in the middle of transparent bright green.
export async function makeTransparentLogo(path) {
  await run(join(helpers, 'image_tool'), ['make-logo', path])
  return path
}

// The mean colour [r, g, b] of a part of a picture.
export async function meanColour(path, left, top, width, height) {
  const { stdout } = await run(join(helpers, 'image_tool'), ['mean', path, String(left), String(top), String(width), String(height)])
  return JSON.parse(stdout)
}

// ENV with the helper library LIBRARY preloaded into the program (and the processes it starts).
function preloading(env, library) {
  const preload = join(helpers, library)
  return { ...env, LD_PRELOAD: env.LD_PRELOAD ? `${preload}:${env.LD_PRELOAD}` : preload }
}

// The environment that makes FOLDER behave, for the program started with it, as a cloud drive or
// most FUSE folders do: no renameat2 with RENAME_NOREPLACE, no hard links. The program says
// "no exclusive moves: CALL PATH" on standard error for each call refused.
export function withoutExclusiveMoves(env, folder) {
  return { ...preloading(env, 'no_exclusive_moves.so'), VELLUMINE_FOLDER_WITHOUT_EXCLUSIVE_MOVES: folder }
}

// A wall clock for the program that the test sets, as a user sets the machine's clock: the program
// started with ENV (extra environment for startProgram or startDesktop) and the web engine it starts
// read the real time moved by what SET (ms) was last given, 0 at first, from the moment SET returns.
// REMOVE once the program has ended.
export function shiftedClock() {
  const folder = mkdtempSync(join(tmpdir(), 'vellumine-clock-'))
  const file = join(folder, 'shift')
  writeFileSync(file, Buffer.alloc(8))
  return {
    env: { ...preloading({}, 'shifted_clock.so'), VELLUMINE_CLOCK_SHIFT_FILE: file },
    set(ms) {
      // Written in place: the program maps the file, and a file cut short would fault its reads.
      const value = Buffer.alloc(8)
      value.writeBigInt64LE(BigInt(Math.round(ms)))
      const fd = openSync(file, 'r+')
      try {
        writeSync(fd, value, 0, 8, 0)
      } finally {
        closeSync(fd)
      }
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  }
}

// The environment that kills the program started with it as it is about to truncate FILE.
export function killedAtTruncate(env, file) {
  return { ...preloading(env, 'kill_at_truncate.so'), VELLUMINE_KILL_AT_TRUNCATE: file }
}

// Starts a helper that takes the clipboard; resolves with the child once it says it owns it.
function startOwner(session, name, args) {
  const child = spawn(join(helpers, name), args, { env: session.env, stdio: ['ignore', 'pipe', 'ignore'] })
  return new Promise((resolve, reject) => {
    let output = ''
    child.stdout.on('data', (chunk) => {
      output += chunk
      if (/^owned$/m.test(output)) resolve(child)
    })
    child.once('exit', (code) => reject(new Error(`${name} ended with ${code}: ${output}`)))
  })
}

// An instance of the previous version in SESSION, as far as a later start can tell: it holds the
// lock file the way that version did and takes hand-overs on the same socket. Resolves once it
// runs with {child, pid, lockPath, handOvers} (the lines handed over, as they arrive).
export function startOlderInstance(session) {
  const serverName = join(session.folders.runtime, `com.marn.Vellumine-${process.getuid()}`)
  const lockPath = `${serverName}.lock`
  const child = spawn(join(helpers, 'older_instance'), [lockPath, serverName], { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] })
  const handOvers = []
  return new Promise((resolve, reject) => {
    let output = ''
    child.stdout.on('data', (chunk) => {
      output += chunk
      const lines = output.split('\n')
      output = lines.pop()
      for (const line of lines) {
        const running = /^running (\d+)$/.exec(line)
        if (running) resolve({ child, pid: Number(running[1]), lockPath, handOvers })
        else if (line.startsWith('hand-over ')) handOvers.push(JSON.parse(line.slice('hand-over '.length)))
      }
    })
    child.once('exit', (code) => reject(new Error(`older_instance ended with ${code}`)))
  })
}

// A Qt program that copies TEXT and then blocks its event loop for BLOCK_MS.
export function startBlockingOwner(session, text, blockMs) {
  return startOwner(session, 'blocking_owner', [text, String(blockMs)])
}

// A Qt program that copies TEXT and stops itself (SIGSTOP) before it answers anything; SIGCONT
// lets it go on serving its copy.
export function startStoppedOwner(session, text) {
  return startOwner(session, 'blocking_owner', [text, 'stop'])
}

// A Qt program that offers one copy under each [type, data] of OFFERS ("text/plain" as text under
// every text target) and ends once another program takes the clipboard.
export function startMimeOwner(session, offers) {
  return startOwner(session, 'mime_owner', offers.flat())
}
