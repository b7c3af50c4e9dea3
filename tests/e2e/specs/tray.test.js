import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { waitFor, invokeIn } from '../support/program.js'
import { placedPosition } from '../support/x11Windows.js'


describe('tray', () => {
  let desktop
  let program
  let list
  let item

  before(async () => {
    // Auto hide would hide the unfocused window again by itself; this test is about the tray. A
    // window manager places windows as it likes when it maps them.
    desktop = await startDesktop({ windowManager: true, trayWatcher: true, settings: { autoHideWindow: false } })
    ;({ program, list } = desktop)
    item = await desktop.watcher.waitForItem()
  })

  after(() => desktop?.stop())

  const visible = () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' })

  test('the tray item registers with its menu in the chosen language', async () => {
    const labels = (await item.entries()).map((entry) => entry.label)
    assert.equal(labels.length, 6)
    assert.ok(labels.every((label) => typeof label === 'string' && label.length > 0), JSON.stringify(labels))
  })

  test('activating it shows the whole main window centred, also after the menu was opened; activating it again hides it', async () => {
    // The list page parks its window at (-1000, -1000) once it has booted; the first show centres it.
    await waitFor('the main window to be parked', async () => {
      const position = await invokeIn(list, 'plugin:window|outer_position', { label: 'list' })
      return position.x === -1000 && position.y === -1000
    })
    assert.equal(await visible(), false)
    await item.openAndCloseMenu()
    await item.activate()
    await waitFor('the main window to show', visible)
    const at = await placedPosition(desktop.session, list, 'list', 'Vellumine')
    const size = await invokeIn(list, 'plugin:window|outer_size', { label: 'list' })
    // The session's screen is 1280 x 800.
    assert.deepEqual(at, { x: Math.round((1280 - size.width) / 2), y: Math.round((800 - size.height) / 2) }, JSON.stringify({ at, size }))
    // The page never hides the window here (auto hide is off), so no click is taken for the one
    // that made it hide.
    await item.activate()
    await waitFor('the main window to hide', async () => !(await visible()))
  })

  test('a hidden window left off screen comes back onto it with the next show', async () => {
    await invokeIn(list, 'plugin:window|set_position', { label: 'list', x: -2000, y: 300 })
    await item.activate()
    await waitFor('the main window to show', visible)
    const at = await placedPosition(desktop.session, list, 'list', 'Vellumine')
    const size = await invokeIn(list, 'plugin:window|outer_size', { label: 'list' })
    assert.ok(at.x >= 0 && at.y >= 0 && at.x + size.width <= 1280 && at.y + size.height <= 800, JSON.stringify({ at, size }))
    await item.activate()
    await waitFor('the main window to hide', async () => !(await visible()))
  })

  test('the monitoring entry stops and starts listening', async () => {
    await list.evaluate(() => {
      window.listening = []
      window.__vellumine.listen('update-listening', (event) => window.listening.push(event.payload))
    })
    const monitoring = (await item.entries()).find((entry) => entry.toggleState !== undefined && entry.toggleState !== -1)
    assert.ok(monitoring, 'a check entry')
    assert.equal(await invokeIn(list, 'is_listening'), true)
    await item.click(monitoring.id)
    await waitFor('listening to stop', async () => (await invokeIn(list, 'is_listening')) === false)
    await item.click(monitoring.id)
    await waitFor('listening to start', async () => (await invokeIn(list, 'is_listening')) === true)
    assert.deepEqual(await list.evaluate(() => window.listening), [false, true])
  })

  test('exit ends the process with code 0', async () => {
    const entries = await item.entries()
    const exit = entries[entries.length - 1]
    await item.click(exit.id)
    const { code } = await program.exited
    assert.equal(code, 0)
  })
})

describe('tray with a clipboard watcher that fails', () => {
  let desktop
  let list
  let item

  before(async () => {
    // The watcher cannot reach the display: each watch starts, fails and says so.
    desktop = await startDesktop({ trayWatcher: true, displayByArgumentOnly: true })
    ;({ list } = desktop)
    item = await desktop.watcher.waitForItem()
  })

  after(() => desktop?.stop())

  const monitoring = async () => (await item.entries()).find((entry) => entry.toggleState !== undefined && entry.toggleState !== -1)

  test('the monitoring entry is unticked once the watcher has failed, and again after a pick', async () => {
    await waitFor('not listening', async () => (await invokeIn(list, 'is_listening')) === false)
    await waitFor('the entry unticked', async () => (await monitoring()).toggleState === 0)

    // The pick starts a watcher, which fails again: the entry ends unticked, as the state is.
    await list.evaluate(() => {
      window.listening = []
      window.__vellumine.listen('update-listening', (event) => window.listening.push(event.payload))
    })
    await item.click((await monitoring()).id)
    await waitFor('the new watcher to fail', async () => (await list.evaluate(() => window.listening)).length === 2)
    assert.deepEqual(await list.evaluate(() => window.listening), [true, false])
    await waitFor('the entry unticked', async () => (await monitoring()).toggleState === 0)
    assert.equal(await invokeIn(list, 'is_listening'), false)
  })
})
