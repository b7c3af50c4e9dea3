// Starts the real program inside a session and attaches puppeteer over the engine's debugging port.
import { spawn } from 'node:child_process'
import { createServer } from 'node:net'
import { fileURLToPath } from 'node:url'
import puppeteer from 'puppeteer-core'
import { HANG_MS } from './bounds.js'

// The testing executable: the shipped program plus the VELLUMINE_TEST_* build settings.
// VELLUMINE_EXECUTABLE points at another build (a developer's own build folder).
export const executable =
  process.env.VELLUMINE_EXECUTABLE ?? fileURLToPath(new URL('../../../build/vellumine-testing', import.meta.url))
// The program as shipped, for tests that show what it does not read.
export const shippedExecutable = fileURLToPath(new URL('../../../build/vellumine', import.meta.url))

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

async function waitFor(what, probe, timeoutMs = HANG_MS) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const value = await probe().catch(() => undefined)
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

// Adds what STREAM writes to OUTPUT a whole line at a time: a read can end inside a character or a
// line, and a test that looks for a line must find it whole, not cut by a line of the other stream.
function keepLines(stream, output) {
  let partial = ''
  stream.setEncoding('utf8')
  stream.on('data', (text) => {
    const end = text.lastIndexOf('\n') + 1
    if (!end) {
      partial += text
      return
    }
    output.push(partial + text.slice(0, end))
    partial = text.slice(end)
  })
  stream.on('end', () => partial && output.push(partial))
}

// Puppeteer's own waits (selectors, functions, navigation) take the shared bound too.
function withHangBound(page) {
  page?.setDefaultTimeout(HANG_MS)
  return page
}

export async function startProgram(session, { args = [], env = {}, program = executable } = {}) {
  const port = await freePort()
  const output = []
  const child = spawn(program, args, {
    env: {
      ...session.env,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
      // The list window checks for updates at start: keep it on this machine (nothing listens there).
      VELLUMINE_TEST_UPDATER_ENDPOINTS: 'https://127.0.0.1:1/latest.json',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  keepLines(child.stdout, output)
  keepLines(child.stderr, output)
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })))

  const browserURL = `http://127.0.0.1:${port}`
  let browser
  try {
    await waitFor('the debugging port', async () => (await fetch(`${browserURL}/json/version`)).ok)
    browser = await puppeteer.connect({ browserURL, defaultViewport: null })
  } catch (error) {
    child.kill('SIGKILL')
    throw new Error(`${error.message}\n${output.join('')}`)
  }

  return {
    child,
    browser,
    exited,
    output,
    // The page of the window whose address starts with app://localhost + path.
    async page(path) {
      return waitFor(`a page at ${path}`, async () => {
        for (const target of browser.targets()) {
          if (target.type() === 'page' && new URL(target.url()).pathname === path) return withHangBound(await target.page())
        }
        return undefined
      })
    },
    async stop() {
      await browser.disconnect().catch(() => {})
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM')
        // A kill would lose what the program saves as it ends, which a later start may read.
        const timer = setTimeout(() => child.kill('SIGKILL'), HANG_MS)
        await exited
        clearTimeout(timer)
      }
    },
  }
}

export { waitFor }

// For a wait's catch: fails with what PROGRAM (and what it started on the same output) wrote.
export const withOutputOf = (program) => (error) => {
  throw new Error(`${error.message}\n${program.output.join('')}`)
}

// PROGRAM's log lines that hold WORDS, each without its level and target: the message alone.
export const logLinesWith = (program, words) =>
  program.output
    .join('')
    .split('\n')
    .filter((line) => line.includes(words))
    .map((line) => line.replace(/^.*?\] /, ''))

// Calls a command in a page; a refusal comes back as {error} so tests can compare it.
export const invokeIn = (page, cmd, args = {}) =>
  page.evaluate((cmd, args) => window.__vellumine.invoke(cmd, args).catch((error) => ({ error: String(error) })), cmd, args)

// Runs an input action that closes its own window: the engine may drop the page before it answers.
export async function closingAction(action) {
  try {
    await action()
  } catch (error) {
    if (!/Target closed|Session closed|detached/i.test(String(error?.message ?? error))) throw error
  }
}
