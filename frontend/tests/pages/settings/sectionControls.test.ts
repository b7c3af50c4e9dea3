import { beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import type { Component } from 'vue'
import { setTransport } from '@/host/transport'
import { DEFAULT_SETTINGS, type SettingKey } from '@/services/settings/settingsTable'
import MainWindowSettings from '@/pages/settings/sections/MainWindowSettings.vue'
import StorageSettings from '@/pages/settings/sections/StorageSettings.vue'
import TagSettings from '@/pages/settings/sections/TagSettings.vue'
import ThemeSettings from '@/pages/settings/sections/ThemeSettings.vue'
import UpdateSettings from '@/pages/settings/sections/UpdateSettings.vue'
import { saveControl, type SettingControl } from '@/pages/settings/state/settingControl'
import { createSettingsPageState, SETTINGS_PAGE_STATE, type SettingsPageState } from '@/pages/settings/state/settingsPageState'
import { MAIN_WINDOW_CONTROLS, saveWindowSize, showMainWindowSection } from '@/pages/settings/window/mainWindowSection'
import { showTagSection, TAG_CONTROLS } from '@/pages/settings/window/tagSection'
import { showUpdateSection, UPDATE_CONTROLS } from '@/pages/settings/update/updateSection'
import { showStorageSection, STORAGE_CONTROLS } from '@/pages/settings/storage/storageSection'
import { newLogFolder } from '@/pages/settings/storage/logFolder'
import { FakeTransport } from '../../support/fakeTransport'
import { files, holdStoreReads, resetDataFolder, serveStores, storeValue } from '../../support/fakeDataFolder'
import { eventually } from '../../support/eventually'
import { clearLog, messages } from '../../support/logSpy'

// The store files in memory; the log folder is empty.
vi.mock('@/host/fs', async () => ({ ...(await import('../../support/fakeDataFolder')), readDir: async () => [] }))

vi.mock('@/host/log', () => import('../../support/logSpy'))

let host: FakeTransport
let said: string[]
/** Each event sent, with whether its key was committed by then. */
let sent: { event: string; payload: unknown; committed: boolean }[]
let watchedKey: SettingKey | undefined

function settingsPage(): SettingsPageState {
  const page = createSettingsPageState({ message: { error: (text) => said.push(text) }, labels: () => ({ saveFailedMsg: 'saveFailedMsg', initFailedHint: 'initFailedHint' }) })
  const emit = host.emit.bind(host)
  host.emit = async (event, payload) => {
    sent.push({ event, payload, committed: watchedKey !== undefined && page.savedSettings[watchedKey] === page.editedSettings[watchedKey] })
    return emit(event, payload)
  }
  return page
}

function storeSettings(settings: Record<string, unknown>): void {
  files.set('settings.json', JSON.stringify(settings))
}

beforeEach(() => {
  resetDataFolder()
  clearLog()
  host = new FakeTransport('settings')
  serveStores(host)
  host.on('plugin:path|resolve_directory', () => '/state/com.marn.Vellumine')
  setTransport(host)
  said = []
  sent = []
  watchedKey = undefined
})

const STORED = { autoCheckUpdate: true, updateMode: 'timing', autoCheckUpdateInterval: 6, newVersionAlertMode: 'toast', maxHistoryItems: 500, dataRetentionDays: 7, enableTag: true, bindTagBtnShowLocation: 'top-right', tagListLocation: 'top-left' }

async function shownPage(): Promise<SettingsPageState> {
  storeSettings(STORED)
  const page = settingsPage()
  await showUpdateSection(page)
  await showStorageSection(page, newLogFolder())
  await showTagSection(page)
  await showMainWindowSection(page)
  return page
}

describe('each control saves its key, sends its event and commits in its order', () => {
  type Row = [string, SettingKey, unknown, SettingControl<any>, string | undefined, unknown, boolean]
  test.each<Row>([
    ['automatic checks off', 'autoCheckUpdate', false, UPDATE_CONTROLS.autoCheckUpdate, 'update-auto-check-update', { isUpdate: false, updateMode: 'timing', interval: 6 }, false],
    ['the mode', 'updateMode', 'after-running', UPDATE_CONTROLS.updateMode, 'update-auto-check-update', { isUpdate: true, updateMode: 'after-running', interval: 6 }, false],
    ['the alert mode: the other three go unchanged', 'newVersionAlertMode', 'dialog', UPDATE_CONTROLS.newVersionAlertMode, 'update-auto-check-update', { isUpdate: true, updateMode: 'timing', interval: 6 }, false],
    ['the history count', 'maxHistoryItems', 0, STORAGE_CONTROLS.maxHistoryItems, 'update-data-history-restrict', { maxHistoryItems: 0, dataRetentionDays: 7 }, false],
    ['the history age', 'dataRetentionDays', 365, STORAGE_CONTROLS.dataRetentionDays, 'update-data-history-restrict', { maxHistoryItems: 500, dataRetentionDays: 365 }, false],
    ['image saving', 'enableImageSave', false, STORAGE_CONTROLS.enableImageSave, undefined, undefined, false],
    ['tags off: the button place goes along', 'enableTag', false, TAG_CONTROLS.enableTag, 'update-tag-setting-state', { isShow: false, location: 'top-right' }, false],
    ['the tag button place', 'bindTagBtnShowLocation', 'bottom-right', TAG_CONTROLS.bindTagBtnShowLocation, 'update-tag-setting-state', { isShow: true, location: 'bottom-right' }, false],
    ['the tag bar place', 'tagListLocation', 'bottom-left', TAG_CONTROLS.tagListLocation, 'update-tag-list-location', { location: 'bottom-left' }, false],
    ['auto hide', 'autoHideWindow', true, MAIN_WINDOW_CONTROLS.autoHideWindow, 'update-auto-hide-window', { isAutoHide: true }, true],
    ['always on top announces first', 'alwaysOnTop', false, MAIN_WINDOW_CONTROLS.alwaysOnTop, 'update-always-on-top', { isTop: false }, false],
    ['jumping to new entries', 'autoGoToLatestData', false, MAIN_WINDOW_CONTROLS.autoGoToLatestData, 'update-auto-go-to-latest-data', { isGoToLatestData: false }, true],
    ['thumbnails', 'displayThumbnailImage', false, MAIN_WINDOW_CONTROLS.displayThumbnailImage, 'update-display-thumbnail-image', { displayThumbnailImage: false }, true],
    ['detailed times', 'displayDetailTime', true, MAIN_WINDOW_CONTROLS.displayDetailTime, 'update-display-detail-time', { displayDetailTime: true }, true],
    ['the search mode', 'searchModel', 'advanced', MAIN_WINDOW_CONTROLS.searchModel, 'update-search-model', { searchModel: 'advanced' }, true],
  ])('%s', async (_, key, value, control, event, payload, committedFirst) => {
    const page = await shownPage()
    watchedKey = key
    await saveControl(page, key, value as never, control)
    expect(storeValue('settings.json', key)).toBe(value)
    expect([page.savedSettings[key], page.editedSettings[key]]).toEqual([value, value])
    expect(sent).toEqual(event ? [{ event, payload, committed: committedFirst }] : [])
    expect(page.isSavingSettings.value).toBe(false)
  })
})

describe('saving', () => {
  test('a select set to the saved value again saves and sends nothing', async () => {
    const page = await shownPage()
    await saveControl(page, 'tagListLocation', page.savedSettings.tagListLocation, TAG_CONTROLS.tagListLocation)
    await saveControl(page, 'updateMode', page.savedSettings.updateMode, UPDATE_CONTROLS.updateMode)
    expect(host.calls.filter((c) => c.cmd === 'plugin:store|set')).toEqual([])
    expect(sent).toEqual([])
  })

  test('a failed store shows the committed value again, logs the control and says so', async () => {
    const page = await shownPage()
    host.on('plugin:store|set', () => {
      throw 'the disk is full'
    })
    await saveControl(page, 'autoCheckUpdateInterval', 12, UPDATE_CONTROLS.autoCheckUpdateInterval)
    expect(page.editedSettings.autoCheckUpdateInterval).toBe(6)
    expect(messages('error')).toEqual(['修改自动检查更新间隔设置出错:the disk is full'])
    expect(said).toEqual(['saveFailedMsg'])
    expect(sent).toEqual([])
  })

  test('the window size saves both, commits, then announces; the save icon goes', async () => {
    storeSettings({ windowWidth: 350, windowHeight: 550 })
    const page = settingsPage()
    await showMainWindowSection(page)
    page.editedSettings.windowWidth = 400
    watchedKey = 'windowWidth'
    await saveWindowSize(page)
    expect([storeValue('settings.json', 'windowWidth'), storeValue('settings.json', 'windowHeight')]).toEqual([400, 550])
    expect(sent).toEqual([{ event: 'update-window-size', payload: { width: 400, height: 550 }, committed: true }])
    expect(messages('info')).toContain('保存窗口大小: {width:400, height:550}')
  })

  test('a section whose keys cannot be read says so', async () => {
    host.on('plugin:store|get', () => {
      throw 'store is damaged'
    })
    const page = settingsPage()
    expect(await showStorageSection(page, newLogFolder())).toBe(false)
    expect(messages('error')).toContain('存储设置页面初始化失败：store is damaged')
    expect(said).toEqual(['initFailedHint'])
  })
})

async function mounted(section: Component, settings: Record<string, unknown>) {
  storeSettings(settings)
  const page = settingsPage()
  const wrapper = mount(section, { global: { provide: { [SETTINGS_PAGE_STATE as symbol]: page } } })
  await flushPromises()
  return { wrapper, page }
}

describe('number fields keep to their bounds when they lose the focus', () => {
  type Row = [string, Component, Record<string, unknown>, SettingKey, string, number, unknown]
  test.each<Row>([
    ['an interval past its largest', UpdateSettings, { autoCheckUpdateInterval: 6 }, 'autoCheckUpdateInterval', '800', 720, 720],
    ['an interval below its smallest', UpdateSettings, { autoCheckUpdateInterval: 6 }, 'autoCheckUpdateInterval', '-3', 1, 1],
    ['an emptied interval', UpdateSettings, { autoCheckUpdateInterval: 6 }, 'autoCheckUpdateInterval', '', 6, undefined],
    ['a history count of 0 is a value', StorageSettings, { maxHistoryItems: 500 }, 'maxHistoryItems', '0', 0, 0],
    ['an emptied history age', StorageSettings, { dataRetentionDays: 7 }, 'dataRetentionDays', '', 7, undefined],
    ['a width past its largest waits for the save icon', MainWindowSettings, { windowWidth: 350, windowHeight: 550 }, 'windowWidth', '900', 800, undefined],
  ])('%s', async (_, section, settings, key, typed, shown, stored) => {
    const { wrapper, page } = await mounted(section, settings)
    host.calls.length = 0
    const input = wrapper.get(`[data-control="${key}"] input`)
    await input.setValue(typed)
    await input.trigger('blur')
    await flushPromises()
    expect(page.editedSettings[key]).toBe(shown)
    expect((input.element as HTMLInputElement).value).toBe(String(shown))
    const writes = host.calls.filter((c) => c.cmd === 'plugin:store|set')
    expect(writes.map((c) => c.args.value)).toEqual(stored === undefined ? [] : [stored])
    if (stored === undefined) expect(sent).toEqual([])
  })

  test('the width field shows the save icon while the pair differs', async () => {
    const { wrapper } = await mounted(MainWindowSettings, { windowWidth: 350, windowHeight: 550 })
    expect(wrapper.find('[data-control="saveWindowSize"]').exists()).toBe(false)
    const input = wrapper.get('[data-control="windowWidth"] input')
    await input.setValue('400')
    await input.trigger('blur')
    await flushPromises()
    await wrapper.get('[data-control="saveWindowSize"]').trigger('click')
    await flushPromises()
    expect(sent.map((e) => e.payload)).toEqual([{ width: 400, height: 550 }])
    expect(wrapper.find('[data-control="saveWindowSize"]').exists()).toBe(false)
  })
})

describe('controls that show only in some states', () => {
  const present = (wrapper: ReturnType<typeof mount>, control: string) => wrapper.find(`[data-control="${control}"]`).exists()
  test.each<[string, Component, Record<string, unknown>, string[], string[]]>([
    ['automatic checks on, timing', UpdateSettings, { autoCheckUpdate: true, updateMode: 'timing' }, ['updateMode', 'autoCheckUpdateInterval'], []],
    ['automatic checks on, at start', UpdateSettings, { autoCheckUpdate: true, updateMode: 'after-running' }, ['updateMode'], ['autoCheckUpdateInterval']],
    ['automatic checks off', UpdateSettings, { autoCheckUpdate: false, updateMode: 'timing' }, ['newVersionAlertMode'], ['updateMode', 'autoCheckUpdateInterval']],
    ['tags on', TagSettings, { enableTag: true }, ['bindTagBtnShowLocation', 'tagListLocation'], []],
    ['tags off', TagSettings, { enableTag: false }, ['enableTag'], ['bindTagBtnShowLocation', 'tagListLocation']],
    ['auto hide off', MainWindowSettings, { autoHideWindow: false }, ['alwaysOnTop'], []],
    ['auto hide on', MainWindowSettings, { autoHideWindow: true }, ['autoHideWindow'], ['alwaysOnTop']],
    ['image saving on', StorageSettings, { enableImageSave: true, imageBasePath: '/pics' }, ['imageBasePath'], []],
    ['image saving off', StorageSettings, { enableImageSave: false }, ['enableImageSave'], ['imageBasePath']],
  ])('%s', async (_, section, settings, shown, hidden) => {
    const { wrapper } = await mounted(section, settings)
    expect(shown.filter((control) => !present(wrapper, control))).toEqual([])
    expect(hidden.filter((control) => present(wrapper, control))).toEqual([])
  })

  test('switching tags off hides both place selects', async () => {
    const { wrapper } = await mounted(TagSettings, { enableTag: true })
    await wrapper.get('[data-control="enableTag"]').trigger('click')
    await flushPromises()
    expect(present(wrapper, 'bindTagBtnShowLocation')).toBe(false)
    expect(sent).toEqual([{ event: 'update-tag-setting-state', payload: { isShow: false, location: 'top-right' }, committed: false }])
  })
})

describe('a section takes no input until it has read its stored values', () => {
  // Until then it shows the defaults: a click would save over a value the user has not seen.
  test.each<[string, Component, SettingKey]>([
    ['tags', TagSettings, 'enableTag'],
    ['update checks', UpdateSettings, 'autoCheckUpdate'],
    ['storage', StorageSettings, 'enableImageSave'],
    ['the main window', MainWindowSettings, 'autoHideWindow'],
    ['themes', ThemeSettings, 'enableAnimationEffects'],
  ])('%s', async (_, section, key) => {
    const stored = !DEFAULT_SETTINGS[key]
    const release = holdStoreReads(host)
    const { wrapper, page } = await mounted(section, { [key]: stored })
    const control = () => wrapper.get(`[data-control="${key}"]`)
    expect(control().classes()).toContain('n-switch--loading')
    await control().trigger('click')
    await flushPromises()
    expect(host.calls.filter((call) => call.cmd === 'plugin:store|set')).toEqual([])

    release()
    await eventually(() => expect(control().classes()).not.toContain('n-switch--loading'))
    expect(control().classes().includes('n-switch--active')).toBe(stored)
    await control().trigger('click')
    await eventually(() => expect(page.isSavingSettings.value).toBe(false))
    expect([storeValue('settings.json', key), page.savedSettings[key], page.editedSettings[key]]).toEqual([!stored, !stored, !stored])
    wrapper.unmount()
  })
})
