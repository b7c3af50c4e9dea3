import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { waitFor, invokeIn } from '../support/program.js'


describe('windows', () => {
  let desktop
  let program
  let list

  before(async () => {
    // A window manager, so positions, focus and frames behave as on a desktop.
    desktop = await startDesktop({ windowManager: true })
    ;({ program, list } = desktop)
  })

  after(() => desktop?.stop())

  test('a page opens a second window by label; its size and position can be read and set', async () => {
    const created = await list.evaluate(() => new Promise((resolve) => {
      window.__vellumine.listen('vellumine://window-created', (event) => resolve(event.payload))
      window.__vellumine.invoke('plugin:webview|create_webview_window', {
        options: { label: 'settings', url: '/settings', width: 650, height: 500, minWidth: 650, minHeight: 500, center: true },
      })
    }))
    assert.deepEqual(created, { label: 'settings' })
    const settings = await program.page('/settings')
    await settings.waitForFunction(() => !!window.__vellumine)

    assert.deepEqual(await invokeIn(settings, 'plugin:window|inner_size'), { width: 650, height: 500 })
    const monitor = await invokeIn(settings, 'plugin:window|current_monitor')
    assert.deepEqual(monitor.size, { width: 1280, height: 800 })
    const position = await invokeIn(settings, 'plugin:window|outer_position')
    const outer = await invokeIn(settings, 'plugin:window|outer_size')
    // Centred on the screen, within a frame's width.
    assert.ok(Math.abs(position.x + outer.width / 2 - 640) <= 8, JSON.stringify({ position, outer }))

    await invokeIn(list, 'plugin:window|set_position', { label: 'settings', x: 100, y: 80 })
    await waitFor('the move', async () => {
      const moved = await invokeIn(list, 'plugin:window|outer_position', { label: 'settings' })
      return moved.x === 100 && moved.y === 80
    }, 5000)
    assert.deepEqual((await invokeIn(list, 'plugin:window|get_all_windows')).sort(), ['list', 'settings'])
  })

  test('a second window with a taken label is refused and the first stays as it is', async () => {
    const answer = await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'settings', url: '/about' } })
    assert.deepEqual(answer, { error: 'a webview with label `settings` already exists' })
    assert.deepEqual(await invokeIn(list, 'plugin:window|inner_size', { label: 'settings' }), { width: 650, height: 500 })
  })

  test('hide, show, minimise and close change the window as asked; maximise stays refused', async () => {
    const state = async () => ({
      visible: await invokeIn(list, 'plugin:window|is_visible', { label: 'settings' }),
      minimized: await invokeIn(list, 'plugin:window|is_minimized', { label: 'settings' }),
    })
    await invokeIn(list, 'plugin:window|hide', { label: 'settings' })
    assert.deepEqual(await state(), { visible: false, minimized: false })
    await invokeIn(list, 'plugin:window|show', { label: 'settings' })
    assert.equal((await state()).visible, true)
    await invokeIn(list, 'plugin:window|minimize', { label: 'settings' })
    await waitFor('minimised', async () => (await state()).minimized, 5000)
    await invokeIn(list, 'plugin:window|unminimize', { label: 'settings' })
    await waitFor('restored', async () => !(await state()).minimized, 5000)
    assert.deepEqual(await invokeIn(list, 'plugin:window|maximize', { label: 'settings' }),
      { error: 'plugin:window|maximize not allowed' })
    assert.equal(await invokeIn(list, 'plugin:window|is_maximized', { label: 'settings' }), false)
    await invokeIn(list, 'plugin:window|close', { label: 'settings' })
    await waitFor('closed', async () => (await invokeIn(list, 'plugin:window|get_all_windows')).length === 1, 5000)
  })
})
