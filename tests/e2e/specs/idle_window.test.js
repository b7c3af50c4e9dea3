import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'

// Screenshots for a person to look at; never part of the repository.
const shots = process.env.VELLUMINE_SHOTS ?? join(tmpdir(), 'vellumine-shots')

// The thread names of a software OpenGL: Mesa's llvmpipe and softpipe rasterisers.
const SOFTWARE_GL_THREAD = /llvmpipe|softpipe|swrast/i

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// The list window started as a user starts it, with no engine flags, on a machine with no render
// device, animations switched off in the settings.
describe('the idle list window on a machine without a GPU', () => {
  let devices
  let desktop
  let list

  const picture = async () => Buffer.from(await list.screenshot({ type: 'png' })).toString('base64')

  // SPACING_MS apart, as the window shows them: stillness is seen over a span of the page's time.
  async function pictures(count, spacingMs) {
    const taken = []
    for (let i = 0; i < count; i++) {
      if (i) await sleep(spacingMs)
      taken.push(await picture())
    }
    return taken
  }

  before(async () => {
    mkdirSync(shots, { recursive: true })
    devices = mkdtempSync(join(tmpdir(), 'vellumine-devices-'))
    desktop = await startDesktop({
      settings: { autoHideWindow: false, enableAnimationEffects: false },
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '', VELLUMINE_TEST_DEVICE_FOLDER: devices },
    })
    list = desktop.list
    await list.waitForSelector('.listening.active')
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await waitFor('the list window shown', async () => (await invokeIn(list, 'plugin:window|is_visible', { label: 'list' })) === true)
    // Shown for the first time, the page fades in its theme colours.
    await list.waitForFunction(() => !document.getAnimations().some((animation) => animation instanceof CSSTransition), { polling: 50 })
  })

  after(async () => {
    await desktop?.stop()
    if (devices) rmSync(devices, { recursive: true, force: true })
  })

  test('the host draws without a software OpenGL', async () => {
    const pid = desktop.program.child.pid
    const threads = readdirSync(`/proc/${pid}/task`).map((task) => {
      try {
        return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim()
      } catch {
        return '' // ended meanwhile
      }
    })
    assert.ok(threads.length > 1, 'the host has its threads')
    assert.deepEqual(threads.filter((name) => SOFTWARE_GL_THREAD.test(name)), [])
    assert.doesNotMatch(desktop.program.output.join(''), /OpenGL context/)
  })

  test('with animations off the listening dot stands still; switched on, its rings pulse', async () => {
    const still = await pictures(6, 150)
    assert.equal(new Set(still).size, 1, 'six pictures 150 ms apart are the same')
    await list.screenshot({ path: join(shots, 'idle-list-animations-off.png') })

    // What the settings window's animation switch tells every window.
    await list.evaluate(() =>
      window.__vellumine.emit('update-animation-effect', { isEnable: true, duration: 300, backgroundAnimationEffect: 'none' }),
    )
    await list.waitForSelector('.listening .ring')
    const first = await picture()
    await waitFor('the rings to change the picture', async () => (await picture()) !== first)
    await list.screenshot({ path: join(shots, 'idle-list-animations-on.png') })
  })
})
