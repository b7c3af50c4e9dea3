import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { flipSwitch, openSettingsWindow, showSection } from '../support/settingsWindow.js'
import { clickAtRest } from '../support/settled.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'
import { listStarted } from '../support/listPage.js'

const run = (file, args, env) =>
  new Promise((resolve, reject) => execFile(file, args, { env }, (error) => (error ? reject(error) : resolve())))

describe('the settings sections applied to the running program', () => {
  let desktop
  let list
  let settings
  let logFolder

  const xdotool = (...args) => run('xdotool', args, desktop.session.env)
  const isVisible = () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' })
  const isRegistered = (shortcut) => invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut })

  const capturedText = () => settings.$eval('[data-control="capturedKeys"]', (e) => e.innerText.trim())

  // Opens the editor of the row KIND, presses MODIFIERS+KEY in the page until the editor hears it
  // (it listens once the stored combination's availability is read, and stops the default of every
  // key it hears), waits until it shows SHOWN, and saves.
  async function setShortcut(kind, modifiers, key, shown) {
    await clickAtRest(settings, `[data-shortcut="${kind}"] [data-control="editShortcut"]`)
    await settings.waitForSelector(`[data-editing="${kind}"]`)
    await settings.evaluate(() => {
      if (window.keysHeard) return
      window.keysHeard = {}
      window.addEventListener('keydown', (event) => { window.keysHeard[event.code] = event.defaultPrevented })
    })
    await waitFor(`the editor to hear ${key}`, async () => {
      for (const modifier of modifiers) await settings.keyboard.down(modifier)
      await settings.keyboard.press(key)
      for (const modifier of [...modifiers].reverse()) await settings.keyboard.up(modifier)
      return settings.evaluate((code) => window.keysHeard[code] === true, key)
    })
    await waitFor(`the editor to show ${shown}`, async () => (await capturedText()) === shown)
    await settings.waitForSelector('[data-control="confirmShortcut"]:not([disabled])')
    await clickAtRest(settings, '[data-control="confirmShortcut"]')
    await settings.waitForSelector('[data-dialog="shortcutEditor"]', { hidden: true })
  }

  async function copied(text) {
    await copyToClipboard(desktop.session, text)
    await waitFor(`the card of ${text}`, async () => {
      const rows = await invokeIn(list, 'plugin:sql|select', {
        db: 'sqlite:clipboard.db',
        query: 'SELECT id FROM clipboard_items WHERE content = $1',
        values: [text],
      })
      return rows.length === 1 && (await list.evaluate((id) => !!document.getElementById(String(id)), rows[0].id))
    })
  }

  before(async () => {
    // Sections show at once: clicks land where the controls stand.
    desktop = await startDesktop({
      windowManager: true,
      fileManager: true,
      settings: { autoHideWindow: false, alwaysOnTop: true, enableAnimationEffects: false },
    })
    ;({ list } = desktop)
    logFolder = join(desktop.session.folders.state, 'com.marn.Vellumine', 'logs')
    await listStarted(list)
    await waitFor('the wake shortcut', () => isRegistered('Alt+C'))
    settings = await openSettingsWindow(desktop)
  })

  after(() => desktop?.stop())

  test('a new wake shortcut works at once and the old one no longer does', async () => {
    await showSection(settings, 6, 'shortcut')
    await setShortcut('wakeUpRoutine', ['Control', 'Alt'], 'KeyK', 'Ctrl+Alt+K')
    await waitFor('Ctrl+Alt+K to belong to the list window', () => isRegistered('Ctrl+Alt+K'))
    assert.equal(await isRegistered('Alt+C'), false)

    assert.equal(await isVisible(), false)
    await list.evaluate(() => {
      window.wakeKeys = []
      return window.__vellumine.listen('global-shortcut://event', (event) => window.wakeKeys.push(event.payload.shortcut))
    })
    // Keys arrive in the order pressed: once the new shortcut has been heard, so has the old one.
    await xdotool('key', 'alt+c')
    await xdotool('key', 'ctrl+alt+k')
    await waitFor('the list window to show', isVisible)
    await waitFor('the new shortcut heard', async () => (await list.evaluate(() => window.wakeKeys)).includes('Ctrl+Alt+K'))
    assert.deepEqual([...new Set(await list.evaluate(() => window.wakeKeys))], ['Ctrl+Alt+K'])
    await xdotool('key', 'ctrl+alt+k')
    await waitFor('the list window to hide', async () => (await isVisible()) === false)
    assert.deepEqual(JSON.parse(readFileSync(join(desktop.session.folders.data, 'com.marn.Vellumine', 'shortcutKeys.json'), 'utf8')).wakeUpRoutine, {
      name: '唤醒程序',
      key: ['ctrl', 'alt', 'k'],
    })
  })

  test('new quick-paste modifiers copy the shown entries and the old digits are free', async () => {
    for (const text of ['sections alpha', 'sections beta', 'sections gamma']) await copied(text)
    // Alpha on top stays the first entry, whatever is copied back, so digit 1 is seen to copy.
    await invokeIn(list, 'plugin:sql|execute', {
      db: 'sqlite:clipboard.db',
      query: 'UPDATE clipboard_items SET is_topped = 1, top_time = $1 WHERE content = $2',
      values: [Date.now(), 'sections alpha'],
    })
    await settings.evaluate(() => window.__vellumine.emit('reload-items'))
    await waitFor('alpha first in the list', () =>
      list.evaluate(() => document.querySelector('.clipboard-card')?.innerText.includes('sections alpha')))

    await setShortcut('quickPaste', ['Control', 'Shift'], 'Digit5', 'Ctrl+Shift+[1-9]')
    await waitFor('the new digits to belong to the list window', async () => {
      for (let n = 1; n <= 9; n++) if (!(await isRegistered(`Ctrl+Shift+${n}`))) return false
      return true
    })
    for (let n = 1; n <= 9; n++) assert.equal(await isRegistered(`Ctrl+Alt+${n}`), false, `Ctrl+Alt+${n}`)
    await xdotool('key', 'ctrl+shift+1')
    await waitFor('the first entry on the clipboard', async () => String(await readClipboard(desktop.session)) === 'sections alpha')
    await xdotool('key', 'ctrl+shift+3')
    await waitFor('the third entry on the clipboard', async () => String(await readClipboard(desktop.session)) === 'sections beta')
  })

  test('the size, always on top and auto hide apply to the open list window', async () => {
    await showSection(settings, 1, 'mw')
    await settings.$eval('[data-control="windowWidth"] input', (input) => {
      input.focus()
      input.select()
    })
    await settings.keyboard.type('400')
    await clickAtRest(settings, '[data-section="mw"] .n-divider')
    await clickAtRest(settings, '[data-control="saveWindowSize"]')
    await settings.waitForSelector('[data-control="saveWindowSize"]', { hidden: true })
    await waitFor('the list window at 400 wide', async () => (await invokeIn(list, 'plugin:window|inner_size', { label: 'list' })).width === 400)

    assert.equal(await invokeIn(list, 'plugin:window|is_always_on_top', { label: 'list' }), true)
    await flipSwitch(settings, 'alwaysOnTop')
    await waitFor('the list window to leave the top', async () => (await invokeIn(list, 'plugin:window|is_always_on_top', { label: 'list' })) === false)

    // Shown while another window has the focus, the list window stays until auto hide is on.
    const showListThenFocusSettings = async () => {
      await invokeIn(list, 'plugin:window|show', { label: 'list' })
      await waitFor('the list window to show', isVisible)
      await invokeIn(settings, 'plugin:window|set_focus', { label: 'settings' })
    }
    await showListThenFocusSettings()
    // Where auto hide would act: the settings window has the focus and the list page knows it lost it.
    await waitFor('the settings window to take the focus', () => invokeIn(settings, 'plugin:window|is_focused', { label: 'settings' }))
    await list.waitForFunction(() => !document.hasFocus(), { polling: 50 })
    assert.equal(await isVisible(), true)
    await invokeIn(list, 'plugin:window|hide', { label: 'list' })

    await flipSwitch(settings, 'autoHideWindow')
    assert.equal(await settings.$('[data-control="alwaysOnTop"]'), null)
    await showListThenFocusSettings().catch(() => undefined)
    await waitFor('the list window to hide itself', async () => (await isVisible()) === false)
  })

  test('clearing the logs starts a new logs.log that holds the next front-end line', async () => {
    await showSection(settings, 5, 'storage')
    await settings.waitForSelector('[data-control="refreshLogUsage"]')
    assert.match(readFileSync(join(logFolder, 'logs.log'), 'utf8'), /已开始监听剪贴板/)

    await clickAtRest(settings, '[data-control="clearLogs"]')
    await settings.waitForSelector('.n-message')
    await flipSwitch(settings, 'enableImageSave')
    await waitFor('the new line in a new logs.log', async () => readFileSync(join(logFolder, 'logs.log'), 'utf8').includes('保存是否存储图片: false'))
    const text = readFileSync(join(logFolder, 'logs.log'), 'utf8')
    assert.doesNotMatch(text, /已开始监听剪贴板/)
    assert.deepEqual(readdirSync(logFolder), ['logs.log'])
  })

  test('the log hint opens the file manager at the log folder', async () => {
    await clickAtRest(settings, '[data-control="openLogFolder"]')
    await waitFor('the file manager', async () => desktop.fileManager.shown.length === 1)
    assert.deepEqual(desktop.fileManager.shown[0].uris, [pathToFileURL(logFolder).href])
    assert.equal(existsSync(logFolder), true)
  })
})
