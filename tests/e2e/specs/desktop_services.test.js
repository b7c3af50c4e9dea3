import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile, spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { startDesktop } from '../support/desktop.js'
import { executable, waitFor, invokeIn } from '../support/program.js'

const run = promisify(execFile)

describe('desktop services', () => {
  let desktop
  let session
  let list

  before(async () => {
    desktop = await startDesktop({ windowManager: true })
    ;({ session, list } = desktop)
    await list.evaluate(() => {
      window.shortcutEvents = []
      window.__vellumine.listen('global-shortcut://event', (event) => window.shortcutEvents.push(event.payload))
    })
  })

  after(() => desktop?.stop())

  const press = (keys) => run('xdotool', ['key', keys], { env: session.env })
  const events = () => list.evaluate(() => window.shortcutEvents.map((e) => `${e.shortcut}:${e.state}`))

  test('a shortcut a page registers fires when pressed, and stops after unregistering', async () => {
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Alt+Shift+F9'] }), null)
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Alt+Shift+F9' }), true)
    await press('alt+shift+F9')
    await waitFor('the shortcut event', async () => (await events()).includes('Alt+Shift+F9:Released'))
    assert.deepEqual(await events(), ['Alt+Shift+F9:Pressed', 'Alt+Shift+F9:Released'])

    await invokeIn(list, 'plugin:global-shortcut|unregister', { shortcuts: ['Alt+Shift+F9'] })
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Alt+Shift+F9' }), false)
    await press('alt+shift+F9')
    // Keys arrive in the order pressed: once a later shortcut has been heard, so has this one.
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Alt+Shift+F6'] }), null)
    await press('alt+shift+F6')
    await waitFor('the later shortcut', async () => (await events()).includes('Alt+Shift+F6:Released'))
    await invokeIn(list, 'plugin:global-shortcut|unregister', { shortcuts: ['Alt+Shift+F6'] })
    assert.deepEqual(await events(), ['Alt+Shift+F9:Pressed', 'Alt+Shift+F9:Released', 'Alt+Shift+F6:Pressed', 'Alt+Shift+F6:Released'])
  })

  test('a combination another program grabbed first is refused and leaves the others working', async () => {
    // A second client holds Alt+Shift+F8 for the length of the test.
    const holder = spawn('python3', ['-c', `
import sys, ctypes, ctypes.util, time
x = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(ctypes.c_void_p(d))
code = x.XKeysymToKeycode(ctypes.c_void_p(d), 0xffc5)
for extra in (0, 2, 16, 18):
    x.XGrabKey(ctypes.c_void_p(d), code, 1 | 8 | extra, ctypes.c_ulong(root), 1, 1, 1)
x.XSync(ctypes.c_void_p(d), 0)
print('held', flush=True)
sys.stdin.read()
`], { env: session.env, stdio: ['pipe', 'pipe', 'inherit'] })
    try {
      await new Promise((resolve, reject) => {
        holder.stdout.once('data', resolve)
        holder.once('exit', (code) => reject(new Error(`the other client could not grab the keys (${code})`)))
      })
      const refused = await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Alt+Shift+F8'] })
      assert.match(refused.error, /Alt\+Shift\+F8/)
      assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Alt+Shift+F8' }), false)
      assert.equal(await invokeIn(list, 'plugin:global-shortcut|register', { shortcuts: ['Alt+Shift+F7'] }), null)
      await press('alt+shift+F7')
      await waitFor('the other shortcut', async () => (await events()).includes('Alt+Shift+F7:Pressed'))
    } finally {
      holder.kill('SIGTERM')
    }
  })

  test('autostart writes and removes its start-up entry', async () => {
    const entry = join(session.folders.config, 'autostart', 'com.marn.Vellumine.desktop')
    assert.equal(await invokeIn(list, 'plugin:autostart|is_enabled'), false)
    await invokeIn(list, 'plugin:autostart|enable')
    assert.equal(await invokeIn(list, 'plugin:autostart|is_enabled'), true)
    assert.ok(readFileSync(entry, 'utf8').split('\n').includes(`Exec=${executable} --flag1 --flag2`))
    await invokeIn(list, 'plugin:autostart|disable')
    assert.equal(existsSync(entry), false)
  })
})
