import { beforeEach, describe, expect, test, vi } from 'vitest'
import { nextTick } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import GeneralSettings from '@/pages/settings/sections/GeneralSettings.vue'
import { setTransport } from '@/host/transport'
import { changeLanguage, togglePowerOnSelfStart } from '@/pages/settings/general/generalSection'
import { confirmRestart, replaceSystemClipboardHotkey } from '@/pages/settings/general/hotkeyTakeover'
import {
  loadSystemClipboardState,
  takeoverDisabled,
  takeoverHint,
  type TakeoverHint,
} from '@/pages/settings/general/systemClipboardStatus'
import { createSettingsPageState, SETTINGS_PAGE_STATE, type SystemClipboardStatus } from '@/pages/settings/state/settingsPageState'
import { FakeTransport } from '../../support/fakeTransport'
import { files, holdStoreReads, resetDataFolder, serveStores, storeValue } from '../../support/fakeDataFolder'
import { eventually } from '../../support/eventually'
import { clearLog, messages } from '../../support/logSpy'

vi.mock('@/host/fs', () => import('../../support/fakeDataFolder'))
vi.mock('@/host/log', () => import('../../support/logSpy'))

// The registry stand-in and the shortcut grabs as the host keeps them.
interface System {
  clipboardKey: boolean
  backupKey: boolean
  admin: boolean
  moveFails: boolean
  registered: Set<string>
  heldElsewhere: Set<string>
}

let host: FakeTransport
let system: System
let said: string[]
let restartDialogs: number

function serveSystem(): void {
  const move = (from: 'clipboardKey' | 'backupKey', to: 'clipboardKey' | 'backupKey') => () => {
    if (system.moveFails || !system[from] || system[to]) return false
    system[from] = false
    system[to] = true
    return true
  }
  host
    .on('valid_clipboard_regedit', () => system.clipboardKey)
    .on('valid_clipboard_backup_regedit', () => system.backupKey)
    .on('backup_clipboard_regedit', move('clipboardKey', 'backupKey'))
    .on('recover_clipboard_regedit', move('backupKey', 'clipboardKey'))
    .on('check_admin', () => system.admin)
    .on('plugin:event|listen', () => 1)
    .on('plugin:global-shortcut|is_registered', ({ shortcut }) => system.registered.has(shortcut as string))
    .on('plugin:global-shortcut|register', ({ shortcuts }) => {
      for (const s of shortcuts as string[]) {
        if (system.heldElsewhere.has(s)) throw `${s} is already taken by another program`
        system.registered.add(s)
      }
      return null
    })
    .on('plugin:global-shortcut|unregister', ({ shortcuts }) => {
      for (const s of shortcuts as string[]) system.registered.delete(s)
      return null
    })
    .on('plugin:autostart|is_enabled', () => files.has('autostart'))
    .on('plugin:autostart|enable', () => (files.set('autostart', ''), null))
    .on('plugin:autostart|disable', () => (files.delete('autostart'), null))
}

function storeWakeKeys(keys: string[]): void {
  files.set('shortcutKeys.json', JSON.stringify({ wakeUpRoutine: { name: '唤醒程序', key: keys } }))
}

const LABELS = Object.fromEntries(
  ['saveFailedMsg', 'initFailedHint', 'enableReplaceGlobalHotkeyFailedMsg', 'disableReplaceGlobalHotkeyFailedMsg'].map((k) => [k, k]),
)

function settingsPage() {
  return createSettingsPageState({ message: { error: (text) => said.push(text) }, labels: () => LABELS })
}

const view = { showRestartDialog: () => void restartDialogs++ }
const programCommands = () => host.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith('plugin:'))
const wakeKeysSent = () =>
  host.emitted.filter((e) => e.event === 'update-open-window-key').map((e) => (e.payload as any).keys.wakeUpRoutine.key)

beforeEach(() => {
  resetDataFolder()
  clearLog()
  host = new FakeTransport('settings')
  serveStores(host)
  setTransport(host)
  system = { clipboardKey: false, backupKey: false, admin: false, moveFails: false, registered: new Set(), heldElsewhere: new Set() }
  serveSystem()
  said = []
  restartDialogs = 0
})

describe('the takeover hint and whether the switch can be used', () => {
  const status = (flags: Partial<SystemClipboardStatus>): SystemClipboardStatus => ({
    keyIsWinV: false,
    registryPresent: false,
    isAdmin: false,
    winVTaken: false,
    statusLoading: false,
    statusLoaded: true,
    ...flags,
  })
  test.each<[string, Partial<SystemClipboardStatus>, TakeoverHint, boolean]>([
    ['still loading', { statusLoading: true }, 'none', false],
    ['no key and Super+V free', {}, 'default', false],
    ['no key and Super+V held elsewhere', { winVTaken: true }, 'occupied', true],
    ['Super+V held elsewhere but already ours', { winVTaken: true, keyIsWinV: true }, 'default', false],
    ['the key present without rights', { registryPresent: true }, 'noPermission', true],
    ['the key present with rights', { registryPresent: true, isAdmin: true }, 'default', false],
    ['the key present, rights, Super+V held elsewhere', { registryPresent: true, isAdmin: true, winVTaken: true }, 'default', false],
  ])('%s', (_, flags, hint, disabled) => {
    expect(takeoverHint(status(flags))).toBe(hint)
    expect(takeoverDisabled(status(flags), false)).toBe(disabled)
    expect(takeoverDisabled(status(flags), true)).toBe(true)
  })
})

describe('loading the takeover status', () => {
  test.each<[string, () => void, Partial<SystemClipboardStatus>, string[]]>([
    ['the stored wake-up combination is Super+V already', () => storeWakeKeys(['meta', 'v']), { keyIsWinV: true }, []],
    ['no key and Super+V free', () => undefined, { winVTaken: false }, ['valid_clipboard_regedit']],
    ['no key and Super+V held elsewhere', () => system.heldElsewhere.add('Super+V'), { winVTaken: true }, ['valid_clipboard_regedit']],
    ['the key present without rights', () => (system.clipboardKey = true), { registryPresent: true, isAdmin: false }, ['valid_clipboard_regedit', 'check_admin']],
    ['the key present with rights', () => ((system.clipboardKey = true), (system.admin = true)), { registryPresent: true, isAdmin: true }, ['valid_clipboard_regedit', 'check_admin']],
  ])('%s', async (_, arrange, flags, commands) => {
    arrange()
    const page = settingsPage()
    await loadSystemClipboardState(page)
    expect(page.systemClipboard).toMatchObject({ ...flags, statusLoading: false, statusLoaded: true })
    expect(programCommands()).toEqual(commands)
    // The test registration is given back at once.
    expect(system.registered.size).toBe(0)
    expect(messages('info')).toEqual(['加载系统剪贴板快捷键占用情况', '系统剪贴板快捷键占用情况加载完毕'])
  })

  test('a failing step is logged and the load still ends', async () => {
    host.on('valid_clipboard_regedit', () => {
      throw 'the host is busy'
    })
    const page = settingsPage()
    await loadSystemClipboardState(page)
    expect(page.systemClipboard).toMatchObject({ registryPresent: false, statusLoading: false, statusLoaded: true })
    expect(messages('error')).toEqual(['加载系统剪贴板快捷键占用情况出错：the host is busy'])
    expect(said).toEqual([])
  })
})

describe('switching the takeover', () => {
  // Switches from the stored position to ON and answers what happened.
  async function flip(on: boolean) {
    const page = settingsPage()
    page.savedSettings.replaceGlobalHotkey = !on
    page.editedSettings.replaceGlobalHotkey = on
    await replaceSystemClipboardHotkey(page, on, view)
    return page
  }

  test.each<[string, Partial<System>, string[] | null, boolean]>([
    ['key absent', {}, ['meta', 'v'], false],
    ['key present, backup succeeds', { clipboardKey: true }, ['meta', 'v'], true],
    ['key present, backup fails', { clipboardKey: true, backupKey: true }, null, false],
  ])('on: %s', async (_, arrange, sent, dialog) => {
    Object.assign(system, arrange)
    system.registered.add('Alt+C')
    const page = await flip(true)
    if (sent) {
      expect(wakeKeysSent()).toEqual([sent])
      expect(storeValue('settings.json', 'replaceGlobalHotkey')).toBe(true)
      expect(storeValue('shortcutKeys.json', 'wakeUpRoutine')).toEqual({ name: '唤醒程序', key: sent })
      expect(page.savedShortcuts.wakeUpRoutine.key).toEqual(sent)
      expect(system.registered.has('Alt+C')).toBe(false)
      expect(said).toEqual([])
    } else {
      expect(host.emitted).toEqual([])
      expect(storeValue('settings.json', 'replaceGlobalHotkey')).toBeUndefined()
      expect(said).toEqual(['enableReplaceGlobalHotkeyFailedMsg'])
      expect(system.registered.has('Alt+C')).toBe(true)
    }
    expect(page.editedSettings.replaceGlobalHotkey).toBe(!!sent)
    expect(restartDialogs).toBe(dialog ? 1 : 0)
    expect(page.isSavingSettings.value).toBe(false)
  })

  test.each<[string, Partial<System>, string[] | null, boolean]>([
    ['no backup key', {}, ['alt', 'c'], false],
    ['backup key present, recover succeeds', { backupKey: true }, ['alt', 'c'], true],
    ['backup key present, recover fails', { backupKey: true, moveFails: true }, null, false],
  ])('off: %s', async (_, arrange, sent, dialog) => {
    Object.assign(system, arrange)
    storeWakeKeys(['meta', 'v'])
    system.registered.add('Super+V')
    const page = await flip(false)
    if (sent) {
      expect(wakeKeysSent()).toEqual([sent])
      expect(storeValue('settings.json', 'replaceGlobalHotkey')).toBe(false)
      expect(system.registered.has('Super+V')).toBe(false)
    } else {
      expect(host.emitted).toEqual([])
      expect(said).toEqual(['disableReplaceGlobalHotkeyFailedMsg'])
      expect(system.registered.has('Super+V')).toBe(true)
    }
    expect(page.editedSettings.replaceGlobalHotkey).toBe(!sent)
    expect(restartDialogs).toBe(dialog ? 1 : 0)
  })

  test('on and then off frees Super+V although the page never read the shortcuts', async () => {
    const page = settingsPage()
    await replaceSystemClipboardHotkey(page, true, view)
    system.registered.add('Super+V') // what the list window does with the event
    await replaceSystemClipboardHotkey(page, false, view)
    expect(wakeKeysSent()).toEqual([['meta', 'v'], ['alt', 'c']])
    expect(system.registered.has('Super+V')).toBe(false)
    expect(storeValue('shortcutKeys.json', 'wakeUpRoutine')).toEqual({ name: '唤醒程序', key: ['alt', 'c'] })
  })

  test('any other failure says the save failed and shows the stored position', async () => {
    host.on('plugin:store|set', () => {
      throw 'disk full'
    })
    const page = await flip(true)
    expect(page.editedSettings.replaceGlobalHotkey).toBe(false)
    expect(said).toEqual(['saveFailedMsg'])
    expect(messages('error')).toEqual(['disk full'])
    expect(page.isSavingSettings.value).toBe(false)
  })
})

test.each([
  ['accepted', null, []],
  ['refused', '重启失败: Interactive authentication required.', ['重启失败: Interactive authentication required.']],
])('confirming the restart hides the dialog first; a %s restart is said', async (_, refusal, shown) => {
  const steps: string[] = []
  host.on('restart_computer', () => {
    steps.push('restart')
    if (refusal) throw refusal
    return null
  })
  await confirmRestart(settingsPage(), () => steps.push('hide'))
  expect(steps).toEqual(['hide', 'restart'])
  expect(said).toEqual(shown)
})

describe('start at login and the language', () => {
  test.each([
    ['on while the entry is missing', true, false, true],
    ['on while the entry exists already', true, true, true],
    ['off', false, true, false],
  ])('%s', async (_, on, entryBefore, entryAfter) => {
    if (entryBefore) files.set('autostart', '')
    const page = settingsPage()
    await togglePowerOnSelfStart(page, on)
    expect(files.has('autostart')).toBe(entryAfter)
    expect(storeValue('settings.json', 'powerOnSelfStart')).toBe(on)
    expect(page.savedSettings.powerOnSelfStart).toBe(on)
    expect(host.calls.filter((c) => c.cmd === 'plugin:autostart|enable').length).toBe(on && !entryBefore ? 1 : 0)
    expect(host.emitted).toEqual([])
  })

  test('a failed autostart change shows the stored value again', async () => {
    host.on('plugin:autostart|enable', () => {
      throw 'read-only folder'
    })
    const page = settingsPage()
    page.editedSettings.powerOnSelfStart = true
    await togglePowerOnSelfStart(page, true)
    expect(page.editedSettings.powerOnSelfStart).toBe(false)
    expect(said).toEqual(['saveFailedMsg'])
    expect(messages('error')).toEqual(['修改自启动设置出错:read-only folder'])
  })

  test('while a save runs the language select spins and takes no input', async () => {
    host.on('get_locales', () => JSON.stringify([{ id: 'zhCN', name: '简体中文' }, { id: 'enUS', name: 'English' }]))
    const page = settingsPage()
    const view = mount(GeneralSettings, { global: { provide: { [SETTINGS_PAGE_STATE as symbol]: page } }, attachTo: document.body })
    await flushPromises()
    const select = () => view.get('[data-control="languages"]')
    expect(select().find('.n-base-selection--disabled').exists()).toBe(false)

    page.isSavingSettings.value = true
    await nextTick()
    expect(select().find('.n-base-selection--disabled').exists()).toBe(true)
    expect(select().find('.n-base-loading').exists()).toBe(true)
    await select().get('.n-base-selection').trigger('click')
    await flushPromises()
    expect(document.querySelector('.n-base-select-menu')).toBeNull()
    view.unmount()
  })

  test('until the section has read its stored values, its switch and select take no input', async () => {
    host.on('get_locales', () => JSON.stringify([{ id: 'zhCN', name: '简体中文' }, { id: 'enUS', name: 'English' }]))
    files.set('settings.json', JSON.stringify({ powerOnSelfStart: true, languages: 'enUS' }))
    const release = holdStoreReads(host)
    const page = settingsPage()
    const view = mount(GeneralSettings, { global: { provide: { [SETTINGS_PAGE_STATE as symbol]: page } }, attachTo: document.body })
    await flushPromises()
    const startAtLogin = () => view.get('[data-control="powerOnSelfStart"]')
    expect(startAtLogin().classes()).toContain('n-switch--loading')
    expect(view.find('[data-control="languages"] .n-base-selection--disabled').exists()).toBe(true)
    await startAtLogin().trigger('click')
    await flushPromises()
    expect(host.calls.filter((c) => c.cmd === 'plugin:store|set' || c.cmd.startsWith('plugin:autostart'))).toEqual([])

    release()
    await eventually(() => expect(startAtLogin().classes()).not.toContain('n-switch--loading'))
    expect(startAtLogin().classes()).toContain('n-switch--active')
    expect(view.find('[data-control="languages"] .n-base-selection--disabled').exists()).toBe(false)
    await startAtLogin().trigger('click')
    await eventually(() => expect(page.isSavingSettings.value).toBe(false))
    expect([storeValue('settings.json', 'powerOnSelfStart'), page.editedSettings.powerOnSelfStart]).toEqual([false, false])
    view.unmount()
  })

  test('choosing the saved language changes nothing and sends nothing', async () => {
    const page = settingsPage()
    await changeLanguage(page, 'zhCN')
    expect(host.calls).toEqual([])
    expect(host.emitted).toEqual([])
  })
})
