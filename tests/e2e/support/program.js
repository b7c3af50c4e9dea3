// Starts the real program inside a session and attaches puppeteer over the engine's debugging port.
import { spawn } from 'node:child_process'
import { createServer } from 'node:net'
import { fileURLToPath } from 'node:url'
import puppeteer from 'puppeteer-core'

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

async function waitFor(what, probe, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const value = await probe().catch(() => undefined)
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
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
  child.stdout.on('data', (chunk) => output.push(String(chunk)))
  child.stderr.on('data', (chunk) => output.push(String(chunk)))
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
    async page(path, timeoutMs) {
      return waitFor(`a page at ${path}`, async () => {
        for (const target of browser.targets()) {
          if (target.type() === 'page' && new URL(target.url()).pathname === path) return target.page()
        }
        return undefined
      }, timeoutMs)
    },
    async stop() {
      await browser.disconnect().catch(() => {})
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM')
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000)
        await exited
        clearTimeout(timer)
      }
    },
  }
}

export { waitFor }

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
