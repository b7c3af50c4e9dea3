// The usual start of a spec: a private session, optionally a window manager, a tray watcher, a fake
// logind, a fake file manager and a notification service, optional seeded settings, the program, and
// its list page with the bridge ready.
//
// DISPLAY_BY_ARGUMENT_ONLY: the program's windows get the display as Qt's -display argument while
// DISPLAY names one that does not exist, so the X11 connections of the program's own (the
// clipboard watcher's, the key grabs') cannot be made.
import { spawn } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSession } from './session.js'
import { startProgram } from './program.js'
import { startTrayWatcher } from './trayWatcher.js'
import { startFakeLogin1 } from './fakeLogin1.js'
import { startFakeFileManager } from './fakeFileManager.js'
import { startFakeNotifications } from './fakeNotifications.js'

export async function startDesktop(options) {
  const session = await startSession()
  // How to end what has started so far, ended in the reverse order; the session itself last.
  const stops = []
  const stop = async () => {
    try {
      while (stops.length) await stops.pop()()
    } finally {
      await session.stop()
    }
  }
  try {
    return { ...(await startIn(session, stops, options)), stop }
  } catch (error) {
    // A desktop that failed to start ends at once, not only with the test process.
    await stop()
    throw error
  }
}

async function startIn(session, stops, {
  windowManager = false,
  trayWatcher = false,
  login1 = false,
  fileManager = false,
  notifications = false,
  settings,
  env,
  // The program's own arguments.
  args = [],
  program: executable,
  displayByArgumentOnly = false,
  // Runs with the session's folders made, before anything starts: mounts, files laid in its folders.
  prepare,
} = {}) {
  await prepare?.(session)
  const manager = windowManager ? spawn('openbox', ['--sm-disable'], { env: session.env, stdio: 'ignore' }) : null
  if (manager) stops.push(() => manager.kill('SIGTERM'))
  const watcher = trayWatcher ? await startTrayWatcher(session.env.DBUS_SESSION_BUS_ADDRESS) : null
  if (watcher) stops.push(() => watcher.stop())
  const logind = login1 ? await startFakeLogin1(session.systemBusAddress) : null
  if (logind) stops.push(() => logind.stop())
  const files = fileManager ? await startFakeFileManager(session.env.DBUS_SESSION_BUS_ADDRESS) : null
  if (files) stops.push(() => files.stop())
  const notices = notifications ? await startFakeNotifications(session.env.DBUS_SESSION_BUS_ADDRESS) : null
  if (notices) stops.push(() => notices.stop())
  if (settings) {
    const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
    mkdirSync(dataFolder, { recursive: true })
    writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify(settings))
  }
  const display = displayByArgumentOnly ? { args: ['-display', session.display, ...args], env: { ...env, DISPLAY: ':65000' } } : { args, env }
  const program = await startProgram(session, { ...display, program: executable })
  stops.push(() => program.stop())
  const list = await program.page('/list')
  await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
  return {
    session,
    program,
    list,
    watcher,
    login1: logind,
    fileManager: files,
    notifications: notices,
  }
}
