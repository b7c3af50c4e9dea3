import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile, spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { startSession } from '../support/session.js'
import { startProgram, waitFor, invokeIn } from '../support/program.js'

const run = promisify(execFile)

describe('desktop services', () => {
  let session
  let windowManager
  let program
  let list

  before(async () => {
    session = await startSession()
    windowManager = spawn('openbox', ['--sm-disable'], { env: session.env, stdio: 'ignore' })
    program = await startProgram(session)
    list = await program.page('/list')
    await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
    await list.evaluate(() => {
      window.shortcutEvents = []
      window.__vellumine.listen('global-shortcut://event', (event) => window.shortcutEvents.push(event.payload))
    })
  })

  after(async () => {
    await program?.stop()
    windowManager?.kill('SIGTERM')
    await session?.stop()
  })

  const press = (keys) => run('xdotool', ['key', keys], { env: session.env })
  const events = () => list.evaluate(() => window.shortcutEvents.map((e) => `${e.shortcut}:${e.state}`))

  test('a shortcut a page registers fires when pressed, and stops after unregistering', async () => {
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Ctrl+Alt+9'] }), null)
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Ctrl+Alt+9' }), true)
    await press('ctrl+alt+9')
    await waitFor('the shortcut event', async () => (await events()).includes('Ctrl+Alt+9:Released'), 5000)
    assert.deepEqual(await events(), ['Ctrl+Alt+9:Pressed', 'Ctrl+Alt+9:Released'])

    await invokeIn(list, 'plugin:global-shortcut|unregister', { shortcuts: ['Ctrl+Alt+9'] })
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Ctrl+Alt+9' }), false)
    await press('ctrl+alt+9')
    await new Promise((resolve) => setTimeout(resolve, 500))
    assert.equal((await events()).length, 2)
  })

  test('a combination another program grabbed first is refused and leaves the others working', async () => {
    // A second client holds Ctrl+Alt+8 for the length of the test.
    const holder = spawn('python3', ['-c', `
import sys, ctypes, ctypes.util, time
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(ctypes.c_void_p(d))
code = x.XKeysymToKeycode(ctypes.c_void_p(d), 0x38)
for extra in (0, 2, 16, 18):
    x.XGrabKey(ctypes.c_void_p(d), code, 4 | 8 | extra, ctypes.c_ulong(root), 1, 1, 1)
x.XSync(ctypes.c_void_p(d), 0)
print('held', flush=True)
time.sleep(30)
`], { env: session.env, stdio: ['ignore', 'pipe', 'inherit'] })
    try {
      await new Promise((resolve) => holder.stdout.once('data', resolve))
      const refused = await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Ctrl+Alt+8'] })
      assert.match(refused.error, /Ctrl\+Alt\+8/)
      assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Ctrl+Alt+8' }), false)
      assert.equal(await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Ctrl+Alt+7'] }), null)
      await press('ctrl+alt+7')
      await waitFor('the other shortcut', async () => (await events()).includes('Ctrl+Alt+7:Pressed'), 5000)
    } finally {
      holder.kill('SIGTERM')
    }
  })

  test('autostart writes and removes its start-up entry', async () => {
    const entry = join(session.folders.config, 'autostart', 'com.marn.Vellumine.desktop')
    assert.equal(await invokeIn(list, 'plugin:autostart|is_enabled'), false)
    await invokeIn(list, 'plugin:autostart|enable')
    assert.equal(await invokeIn(list, 'plugin:autostart|is_enabled'), true)
    assert.match(readFileSync(entry, 'utf8'), /^Exec=.*vellumine --flag1 --flag2$/m)
    await invokeIn(list, 'plugin:autostart|disable')
    assert.equal(existsSync(entry), false)
  })
})
