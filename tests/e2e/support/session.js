// A private desktop session for one test file: Xvfb, a D-Bus session bus, a private stand-in for the
// system bus (so nothing reaches the machine's logind) and temporary XDG folders.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { HANG_MS } from './bounds.js'
import { endProcesses } from './processes.js'

const SYSTEM_BUS_CONFIG = fileURLToPath(new URL('./system-bus.conf', import.meta.url))
const WATCHDOG = fileURLToPath(new URL('./sessionWatchdog.js', import.meta.url))

// Ends the session when the pipe to it closes: at end(), or when this process is gone, however it
// ended. It runs detached and does not keep this process running until end() waits for it.
function startWatchdog(root, entries) {
  const watchdog = spawn(process.execPath, [WATCHDOG, root, ...entries], { detached: true, stdio: ['pipe', 'ignore', 'pipe'] })
  let errors = ''
  watchdog.stderr.setEncoding('utf8')
  watchdog.stderr.on('data', (text) => (errors += text))
  const ended = new Promise((resolve) => watchdog.once('exit', resolve))
  watchdog.unref()
  watchdog.stdin.unref()
  watchdog.stderr.unref()
  return {
    async end() {
      watchdog.ref()
      watchdog.stdin.end()
      if ((await ended) !== 0) throw new Error(`the session did not end: ${errors}`)
    },
  }
}

function readFirstLine(child, what) {
  return new Promise((resolve, reject) => {
    let buffer = ''
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), HANG_MS)
    child.stdout.on('data', (chunk) => {
      buffer += chunk
      const newline = buffer.indexOf('\n')
      if (newline >= 0) {
        clearTimeout(timer)
        resolve(buffer.slice(0, newline).trim())
      }
    })
    child.once('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`${what} exited with ${code}`))
    })
  })
}

export async function startSession() {
  const root = mkdtempSync(join(tmpdir(), 'vellumine-e2e-'))
  const folders = {}
  for (const name of ['data', 'state', 'config', 'cache', 'runtime', 'home']) {
    folders[name] = join(root, name)
    mkdirSync(folders[name], { mode: 0o700 })
  }
  // Every process of the session has VELLUMINE_E2E_SESSION in its environment, the display and the
  // buses too; what runs in the session has its XDG_DATA_HOME as well, and ends first, while the
  // display and the buses are still there.
  const watchdog = startWatchdog(root, [`XDG_DATA_HOME=${folders.data}`, `VELLUMINE_E2E_SESSION=${root}`])
  const daemonEnv = { ...process.env, VELLUMINE_E2E_SESSION: root }
  // A daemon that does not start ends the session at once.
  const started = (firstLine) => firstLine.catch(async (error) => {
    await watchdog.end()
    throw error
  })

  const startXvfb = async () => {
    const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      env: daemonEnv,
      stdio: ['ignore', 'pipe', 'ignore'],
    })
    return { server, display: `:${await started(readFirstLine(server, 'Xvfb'))}` }
  }
  let { server: xvfb, display } = await startXvfb()

  const dbus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env: daemonEnv,
    stdio: ['ignore', 'pipe', 'ignore'],
  })
  const busAddress = await started(readFirstLine(dbus, 'dbus-daemon'))

  const systemDbus = spawn(
    'dbus-daemon',
    [`--config-file=${SYSTEM_BUS_CONFIG}`, `--address=unix:path=${join(root, 'system_bus_socket')}`, '--nofork', '--print-address=1'],
    { env: daemonEnv, stdio: ['ignore', 'pipe', 'ignore'] },
  )
  const systemBusAddress = await started(readFirstLine(systemDbus, 'the system dbus-daemon'))

  const env = {
    ...daemonEnv,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    DBUS_SYSTEM_BUS_ADDRESS: systemBusAddress,
    HOME: folders.home,
    XDG_DATA_HOME: folders.data,
    XDG_STATE_HOME: folders.state,
    XDG_CONFIG_HOME: folders.config,
    XDG_CACHE_HOME: folders.cache,
    XDG_RUNTIME_DIR: folders.runtime,
  }
  delete env.WAYLAND_DISPLAY

  return {
    root,
    folders,
    display,
    // The X server, whose own work a benchmark may count.
    get xvfbPid() {
      return xvfb.pid
    },
    systemBusAddress,
    env,
    // The X server ends, as at a logout from X; programs started from then on get a new one.
    async restartDisplay() {
      await endProcesses([xvfb.pid])
      ;({ server: xvfb, display } = await startXvfb())
      this.display = display
      env.DISPLAY = display
    },
    // Everything started in the session ends before its folders go, also what a relaunch started
    // outside our children; it ends while the display and the buses are still there.
    stop: () => watchdog.end(),
  }
}
