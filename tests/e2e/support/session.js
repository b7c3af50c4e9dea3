// A private desktop session for one test file: Xvfb, a D-Bus session bus, a private stand-in for the
// system bus (so nothing reaches the machine's logind) and temporary XDG folders.
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { endProcesses, processesWithEnvironment } from './processes.js'
import { HANG_MS } from './bounds.js'

const SYSTEM_BUS_CONFIG = fileURLToPath(new URL('./system-bus.conf', import.meta.url))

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

  const startXvfb = async () => {
    const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    })
    return { server, display: `:${await readFirstLine(server, 'Xvfb')}` }
  }
  let { server: xvfb, display } = await startXvfb()

  const dbus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  })
  const busAddress = await readFirstLine(dbus, 'dbus-daemon')

  const systemDbus = spawn(
    'dbus-daemon',
    [`--config-file=${SYSTEM_BUS_CONFIG}`, `--address=unix:path=${join(root, 'system_bus_socket')}`, '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  )
  const systemBusAddress = await readFirstLine(systemDbus, 'the system dbus-daemon')

  const env = {
    ...process.env,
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
    async stop() {
      await endProcesses(processesWithEnvironment(`XDG_DATA_HOME=${folders.data}`))
      const daemons = [systemDbus, dbus, xvfb].filter((child) => child.exitCode === null && child.signalCode === null)
      await endProcesses(daemons.map((child) => child.pid))
      rmSync(root, { recursive: true, force: true })
    },
  }
}
