import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { waitFor, invokeIn } from '../support/program.js'
import { stackingOrder, startBottomPanel, workArea } from '../support/x11Windows.js'
import { listStarted } from '../support/listPage.js'


describe('windows', () => {
  let desktop
  let program
  let list

  before(async () => {
    // A window manager, so positions, focus and frames behave as on a desktop. No settings: a
    // first start.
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
    })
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
    await waitFor('minimised', async () => (await state()).minimized)
    await invokeIn(list, 'plugin:window|unminimize', { label: 'settings' })
    await waitFor('restored', async () => !(await state()).minimized)
    assert.deepEqual(await invokeIn(list, 'plugin:window|maximize', { label: 'settings' }),
      { error: 'plugin:window|maximize not allowed' })
    assert.equal(await invokeIn(list, 'plugin:window|is_maximized', { label: 'settings' }), false)
    await invokeIn(list, 'plugin:window|close', { label: 'settings' })
    await waitFor('closed', async () => (await invokeIn(list, 'plugin:window|get_all_windows')).length === 1)
  })

  const isVisible = (label) => invokeIn(list, 'plugin:window|is_visible', { label })
  const managed = async (label) => {
    const title = await invokeIn(list, 'plugin:window|title', { label })
    const order = await stackingOrder(desktop.session)
    const index = order.findIndex((window) => window.name === title)
    return index < 0 ? undefined : { ...order[index], index }
  }

  test('on a first start the list window is always on top, and the settings window it opens shows above it', async () => {
    // Its start over: the tray's listeners are there, and the window is parked.
    await listStarted(list)
    await waitFor('the list page to park its window', async () => {
      const at = await invokeIn(list, 'plugin:window|outer_position', { label: 'list' })
      return at.x === -1000 && at.y === -1000
    })
    await invokeIn(list, 'plugin:window|set_position', { label: 'list', x: 400, y: 100 })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    const shown = await waitFor('the list window managed', () => managed('list'))
    assert.ok(shown.states.includes('_NET_WM_STATE_ABOVE'), JSON.stringify(shown))

    // What the tray's settings entry does: the list page opens the settings window.
    await list.evaluate(() => window.__vellumine.emit('open-settings', ''))
    await waitFor('the settings window', async () => (await invokeIn(list, 'plugin:window|get_all_windows')).includes('settings'))
    const [mainWindow, settings] = await waitFor('both windows managed', async () => {
      const found = await Promise.all([managed('list'), managed('settings')])
      return found.every(Boolean) ? found : undefined
    })
    assert.ok(settings.index > mainWindow.index, JSON.stringify(await stackingOrder(desktop.session)))

    // Turned off and on again, as the settings window's switch does: the settings window keeps above.
    for (const isTop of [false, true]) {
      await list.evaluate((payload) => window.__vellumine.emit('update-always-on-top', payload), { isTop })
      await waitFor(`always on top ${isTop}`, async () => {
        const [main, opened] = await Promise.all([managed('list'), managed('settings')])
        return main.states.includes('_NET_WM_STATE_ABOVE') === isTop && opened.states.includes('_NET_WM_STATE_ABOVE') === isTop
      })
      const [main, opened] = await Promise.all([managed('list'), managed('settings')])
      assert.ok(opened.index > main.index, JSON.stringify(await stackingOrder(desktop.session)))
    }
    await invokeIn(list, 'plugin:window|close', { label: 'settings' })
    await waitFor('the settings window closed', async () => !(await invokeIn(list, 'plugin:window|get_all_windows')).includes('settings'))
  })

  test('the wake shortcut near the bottom edge keeps the whole window above a panel', async () => {
    const xdotool = (...args) => new Promise((resolve, reject) =>
      execFile('xdotool', args, { env: desktop.session.env }, (error) => (error ? reject(error) : resolve())))
    const keyRecord = join(desktop.session.folders.data, 'com.marn.Vellumine', 'keyAvailable.json')
    await waitFor('the wake shortcut', async () => existsSync(keyRecord) && JSON.parse(readFileSync(keyRecord, 'utf8')).wake_up_routine_key_available)
    await invokeIn(list, 'plugin:window|hide', { label: 'list' })

    const panel = await startBottomPanel(desktop.session, 30)
    try {
      await waitFor('the work area above the panel', async () => (await workArea(desktop.session)).height === 770)
      await waitFor('the program to see it', async () => {
        const monitor = await invokeIn(list, 'plugin:window|current_monitor', { label: 'list' })
        return monitor.workArea.size.height === 770
      })
      await xdotool('mousemove', '100', '700')
      await xdotool('key', 'alt+c')
      await waitFor('the window to show', () => isVisible('list'))
      const size = await invokeIn(list, 'plugin:window|outer_size', { label: 'list' })
      const at = await waitFor('the window placed', async () => {
        const position = await invokeIn(list, 'plugin:window|outer_position', { label: 'list' })
        return position.x === 100 ? position : undefined
      })
      assert.equal(at.y, 770 - size.height, JSON.stringify({ at, size }))
    } finally {
      await panel.stop()
    }
  })
})
