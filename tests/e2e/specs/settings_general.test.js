import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { closingAction, invokeIn, waitFor } from '../support/program.js'
import { flipSwitch, openSettingsWindow, showSection } from '../support/settingsWindow.js'
import { windowName, windowsNamed } from '../support/x11Windows.js'
import { listStarted } from '../support/listPage.js'
import { animationsEnded, clickAtRest } from '../support/settled.js'

const run = (file, args, env) =>
  new Promise((resolve, reject) => execFile(file, args, { env }, (error) => (error ? reject(error) : resolve())))

// What the system keeps under its clipboard key, as the registry stand-in stores it.
const CLIPBOARD_VALUES = [
  { name: 'EnableClipboardHistory', type: 4, data: '01000000' },
  { name: 'Shells', type: 7, data: '61000000620000000000' },
]

// The general section has read the system clipboard's state.
const GENERAL_READY = '[data-section="general"] [data-hint]'

describe('the settings window and its general section', () => {
  let desktop
  let program
  let list
  let settings
  let dataFolder

  const registryKey = (name) => join(dataFolder, 'registry', 'HKEY_LOCAL_MACHINE', 'SOFTWARE', 'Microsoft', name)
  const isVisible = () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' })
  const xdotool = (...args) => run('xdotool', args, desktop.session.env)
  const sectionText = () => settings.$eval('[data-section="general"]', (e) => e.innerText)
  const stored = () => JSON.parse(readFileSync(join(dataFolder, 'settings.json'), 'utf8'))
  before(async () => {
    desktop = await startDesktop({ trayWatcher: true, login1: true, settings: { autoHideWindow: false } })
    ;({ program, list } = desktop)
    dataFolder = join(desktop.session.folders.data, 'com.marn.Vellumine')
    // A machine whose system clipboard key exists.
    mkdirSync(registryKey('Clipboard'), { recursive: true })
    writeFileSync(join(registryKey('Clipboard'), '.values'), JSON.stringify(CLIPBOARD_VALUES))
    await listStarted(list)
    settings = await openSettingsWindow(desktop, GENERAL_READY)
  })

  after(() => desktop?.stop())

  test('the start-at-login switch writes and removes the autostart entry', async () => {
    const entry = join(desktop.session.folders.config, 'autostart', 'com.marn.Vellumine.desktop')
    assert.equal(existsSync(entry), false)
    await flipSwitch(settings, 'powerOnSelfStart')
    assert.match(readFileSync(entry, 'utf8'), /^Exec=.* --flag1 --flag2$/m)
    await flipSwitch(settings, 'powerOnSelfStart')
    assert.equal(existsSync(entry), false)
  })

  test('taking over Super+V moves the key aside, wakes the list with Super+V and offers a restart', { skip: process.getuid() !== 0 && 'needs root' }, async () => {
    assert.equal(await settings.$eval('[data-hint]', (e) => e.dataset.hint), 'default')
    await flipSwitch(settings, 'replaceGlobalHotkey')

    assert.equal(existsSync(registryKey('Clipboard')), false)
    assert.deepEqual(JSON.parse(readFileSync(join(registryKey('Clipboard-Backup'), '.values'), 'utf8')), CLIPBOARD_VALUES)
    await clickAtRest(settings, '.n-dialog__action .n-button--primary-type')
    // Its fade must end first: until then its mask takes the clicks meant for the switch below.
    await settings.waitForSelector('.n-dialog', { hidden: true, polling: 50 })
    await waitFor('the reboot request', async () => desktop.login1.reboots.length === 1)
    assert.deepEqual(desktop.login1.reboots, [{ interactive: true }])

    assert.equal(await isVisible(), false)
    await waitFor('Super+V to belong to the list window', async () =>
      (await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Super+V' })) === true)
    await xdotool('key', 'super+v')
    await waitFor('the list window to show', isVisible)
    await xdotool('key', 'super+v')
    await waitFor('the list window to hide', async () => (await isVisible()) === false)
    // The store writes its file a moment after the save has ended.
    await waitFor('settings.json to hold the takeover', async () => stored().replaceGlobalHotkey === true)

    // Switching off moves the key back; the restart is offered again and declined.
    await flipSwitch(settings, 'replaceGlobalHotkey')
    assert.equal(existsSync(registryKey('Clipboard-Backup')), false)
    assert.deepEqual(JSON.parse(readFileSync(join(registryKey('Clipboard'), '.values'), 'utf8')), CLIPBOARD_VALUES)
    await clickAtRest(settings, '.n-dialog__action .n-button:not(.n-button--primary-type)')
    await settings.waitForSelector('.n-dialog', { hidden: true })
    assert.equal(desktop.login1.reboots.length, 1)
    assert.equal(await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Super+V' }), false)
    await waitFor('Alt+C to wake the list again', async () =>
      (await invokeIn(list, 'plugin:global-shortcut|is_registered', { shortcut: 'Alt+C' })) === true)
    await xdotool('key', 'alt+c')
    await waitFor('the list window to show', isVisible)
  })

  test('a language chosen in the select reaches every open window, their titles and the tray', async () => {
    const item = await desktop.watcher.waitForItem()
    const trayLabels = async () => (await item.entries()).map((entry) => entry.label).join('|')
    assert.match(await trayLabels(), /[\u4e00-\u9fff]/)
    const listText = await list.evaluate(() => document.body.innerText)
    const [settingsWindow] = await waitFor('the settings window by its title', async () => {
      const ids = await windowsNamed(desktop.session, '设置')
      return ids.length === 1 ? ids : undefined
    })

    await clickAtRest(settings, '[data-control="languages"]')
    await settings.waitForSelector('.n-base-select-option')
    // The options grow out of the select; a click lands where they stay.
    await animationsEnded(settings)
    const options = await settings.$$('.n-base-select-option')
    for (const option of options) if ((await option.evaluate((e) => e.innerText.trim())) === 'English') await option.click()

    await waitFor('the settings window in English', async () => (await sectionText()).includes('Start at login'))
    await waitFor('the list window in English', async () => (await list.evaluate(() => document.body.innerText)) !== listText)
    await waitFor('the tray menu in English', async () => !/[\u4e00-\u9fff]/.test(await trayLabels()))
    // What the taskbar and the window manager read; the main window keeps its own title.
    await waitFor('the settings window titled in English', async () => (await windowName(desktop.session, settingsWindow)) === 'Settings')
    assert.equal(await invokeIn(list, 'plugin:window|title', { label: 'list' }), 'Vellumine')
    // The store writes its file a moment after the change has reached the windows.
    await waitFor('settings.json to hold the language', async () => stored().languages === 'enUS')
  })

  test('a menu entry shows its section; a window opened again starts on the general section and loads the status anew', async () => {
    const statusLoads = () => program.output.join('').split('加载系统剪贴板快捷键占用情况\n').length - 1
    assert.equal(statusLoads(), 1)
    assert.equal((await settings.$$('.settings-menu .n-menu-item-content')).length, 7)
    await showSection(settings, 5, 'storage')
    await showSection(settings, 2, 'tags')

    await closingAction(() => settings.click('#title-bar .close-button'))
    await waitFor('the settings window to close', async () =>
      !(await invokeIn(list, 'plugin:window|get_all_windows')).includes('settings'))
    settings = await openSettingsWindow(desktop, GENERAL_READY)
    assert.equal(await settings.$eval('.settings-content', (e) => e.dataset.activeSection), 'general')
    await waitFor('a second status load', async () => statusLoads() === 2)
  })
})
