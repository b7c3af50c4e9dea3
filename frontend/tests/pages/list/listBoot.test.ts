import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { files as dataFiles, savedJson } from '../../support/fakeDataFolder'
import { clearLog, messages } from '../../support/logSpy'
import { fakeDesktop } from './fakeDesktop'
import { freshList, messageBar, settle } from './listHarness'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/fakeDataFolder'))
vi.mock('@/host/path', () => import('../../support/fakeFolders'))

const T0 = 1_700_000_000_000
const VERSION = '0.3.0'

/** A key press well after the page loaded (fake timers start the page clock at 0). */
function keyDown(init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent('keydown', init)
  Object.defineProperty(event, 'timeStamp', { value: 10_000 })
  return event
}

// The first import compiles the whole list window; later fresh copies reuse that work.
beforeAll(() => Promise.all([import('@/pages/list/listBoot'), import('@/pages/list/components/tagBarState')]))

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ now: T0 })
})
afterEach(() => vi.useRealTimers())

interface BootOptions {
  runVersion?: string
  settings?: Record<string, unknown>
  autostartEnabled?: boolean
  pluginLocaleFails?: boolean
  /** The host's answer to loading the history database, as an error text. */
  historyFails?: string
  /** The host's answer to saving settings.json, as an error text. */
  settingsSaveFails?: string
  /** Why the host's settings.json did not load. */
  settingsNotice?: { kind: string; file: string }
}

async function boot(options: BootOptions = {}) {
  const list = await freshList({
    settings: { dataRetentionDays: Number(options.settings?.dataRetentionDays ?? 0) },
    open: !options.historyFails,
  })
  if (options.runVersion) dataFiles.set('run.json', JSON.stringify({ version: options.runVersion }))
  if (options.settings) dataFiles.set('settings.json', JSON.stringify(options.settings))
  const desktop = fakeDesktop(list.transport)
  const autostart: string[] = []
  list.transport
    .on('plugin:app|version', () => VERSION)
    .on('init_main_window', () => null)
    .on('plugin:autostart|is_enabled', () => options.autostartEnabled ?? false)
    .on('plugin:autostart|enable', () => void autostart.push('enable'))
    .on('plugin:autostart|disable', () => void autostart.push('disable'))
    .on('take_settings_file_notice', () => options.settingsNotice ?? null)
    .on('get_page_locale', ({ page }) => {
      if (page === 'plugins' && options.pluginLocaleFails) throw '语言配置不存在'
      return '{}'
    })
  const { historyFails, settingsSaveFails } = options
  if (historyFails) {
    list.transport.on('plugin:sql|load', () => {
      throw historyFails
    })
  }
  if (settingsSaveFails) {
    const save = list.transport.handler('plugin:store|save')
    list.transport.on('plugin:store|save', (args) => {
      if (args.path === 'settings.json') throw settingsSaveFails
      return save(args)
    })
  }
  const { bootListPage, teardownListPage } = await import('@/pages/list/listBoot')
  const tagBar = await import('@/pages/list/components/tagBarState')
  const message = messageBar()
  let ended = 0
  await bootListPage(message.bar, tagBar, () => void ended++)
  await settle()
  return { ...list, desktop, autostart, message, ended: () => ended, teardown: () => teardownListPage(tagBar) }
}

describe('start of the list page', () => {
  test.each([
    ['a first start turns an enabled autostart off (the default)', {}, true, ['disable']],
    ['an update with autostart wanted turns it on', { runVersion: '0.2.0', settings: { powerOnSelfStart: true } }, false, ['enable']],
    ['an update with both in line changes nothing', { runVersion: '0.2.0', settings: { powerOnSelfStart: true } }, true, []],
    ['a start of the same version leaves autostart alone', { runVersion: VERSION }, true, []],
  ])('%s', async (_name, options, autostartEnabled, expected) => {
    const { autostart } = await boot({ ...options, autostartEnabled })
    expect(autostart).toEqual(expected)
  })

  test('a first start writes the default settings and shortcuts', async () => {
    await boot()
    expect(savedJson('settings.json')).toMatchObject({ autoHideWindow: expect.any(Boolean), powerOnSelfStart: false })
    expect(savedJson('shortcutKeys.json')).toMatchObject({ wakeUpRoutine: { key: ['alt', 'c'] } })
    expect(savedJson('run.json')).toMatchObject({ version: VERSION })
  })

  test('a failing step ends the start with the hint, and the spinner goes all the same', async () => {
    const { message, ended, state, transport } = await boot({ runVersion: VERSION, pluginLocaleFails: true })
    expect(messages('error')).toContain('列表页面初始化失败:语言配置不存在')
    expect(message.shown).toEqual([{ kind: 'error', text: 'start failed: 语言配置不存在' }])
    expect(ended()).toBe(1)
    // The update check started in the boot logs on its own time.
    expect(messages('info').filter((line) => line.startsWith('列表页面')).at(-1)).toBe('列表页面初始化完成')
    // The steps before the failure stay in force; the search key was never attached.
    expect(transport.listenerCount('clipboard-change')).toBe(1)
    document.dispatchEvent(keyDown({ key: 'f', ctrlKey: true }))
    await settle()
    expect(state.searchBoxVisible.value).toBe(false)
  })

  test('a history database that does not open ends the start with the failure label and the error', async () => {
    const error = 'cannot open the database /data/clipboard.db: file is not a database'
    const { message, ended, state, transport } = await boot({ runVersion: VERSION, historyFails: error })
    expect(messages('error')).toEqual([`[数据库进程] 数据库加载失败:${error}`, `列表页面初始化失败:${error}`])
    expect(message.shown).toEqual([{ kind: 'error', text: `start failed: ${error}` }])
    expect(state.historyUnavailable.value).toBe(true)
    expect(transport.listenerCount('clipboard-change')).toBe(0)
    expect(ended()).toBe(1)
  })

  test('settings that cannot be saved are reported and the list starts all the same', async () => {
    const error = 'cannot save store file /data/run.json: No space left on device'
    const { message, state, transport, history } = await boot({ settingsSaveFails: error })
    expect(messages('error')).toEqual([`用户配置未能写入，下次启动时重试:${error}`])
    expect(message.shown).toEqual([{ kind: 'error', text: error }])
    expect(state.historyUnavailable.value).toBe(false)
    expect(transport.listenerCount('clipboard-change')).toBe(1)
    await history.saveClipboardItem('copied while settings live in memory', 'text')
    expect((await history.searchItems({ pageSize: 10 })).total).toBe(1)
  })

  // The settings file is left alone (a pipe, a folder, a link to nowhere): what does not need it
  // is done, the start is a first start again next time, and the log tells one story.
  test('a first start whose settings cannot be saved writes the shortcut defaults and records no version', async () => {
    const error = 'cannot save store file /data/settings.json: it was left alone when it loaded (it is a named pipe, not a regular file)'
    const { autostart } = await boot({ settingsSaveFails: error, autostartEnabled: true })
    expect(savedJson('shortcutKeys.json')).toMatchObject({ wakeUpRoutine: { key: ['alt', 'c'] } })
    expect(savedJson('run.json').version).toBeUndefined()
    // Autostart follows the user's own settings only, and these are not known.
    expect(autostart).toEqual([])
    expect(messages('error')).toEqual([`用户配置未能写入，下次启动时重试:${error}`])
    const startLines = messages('info').filter((line) => line.startsWith('列表页面'))
    expect(startLines).toEqual(['列表页面初始化...', '列表页面初始化完成'])
    expect(messages('info')).not.toContain('初始化用户设置完成')

    // Once the file can be written, the next start completes the step and records the version.
    clearLog()
    await boot()
    expect(savedJson('run.json').version).toBe(VERSION)
    expect(messages('info')).toContain('初始化用户设置完成')
  })

  test('a history file that is a link to nowhere is named with its target in the list, with no restart hint', async () => {
    const error = 'the file /data/clipboard.db is a link to /media/usb/clipboard.db, which does not exist; it was left as it is'
    const { message, state, ended } = await boot({ runVersion: VERSION, historyFails: error })
    expect(message.shown).toEqual([])
    expect(state.historyUnavailable.value).toBe(true)
    expect(state.historyLinkMissing.value).toEqual({ file: '/data/clipboard.db', target: '/media/usb/clipboard.db' })
    expect(messages('error')).toEqual([`[数据库进程] 数据库加载失败:${error}`, `列表页面初始化失败:${error}`])
    expect(ended()).toBe(1)
  })

  // The host's notice names the file once; a first start's failing save of a settings file left
  // alone is only its consequence, so its raw text is logged, not shown beside the notice.
  test.each([
    ['damaged', { kind: 'damaged', file: '/data/settings.json.corrupt-20250307-085130' }, VERSION, 'settings reset, kept as /data/settings.json.corrupt-20250307-085130'],
    ['too large', { kind: 'tooLarge', file: '/data/settings.json.too-large-20250307-085130' }, VERSION, 'settings too large, kept as /data/settings.json.too-large-20250307-085130'],
    ['left alone, on a first start', { kind: 'leftAlone', file: '/data/settings.json' }, undefined, 'settings /data/settings.json left alone'],
  ])('a settings file %s is named once in the message bar', async (_name, notice, runVersion, shown) => {
    const saveError = 'cannot save store file /data/settings.json: it was left alone when it loaded (it is a folder, not a regular file)'
    const { message, transport } = await boot({ runVersion, settingsNotice: notice, settingsSaveFails: saveError })
    expect(message.shown).toEqual([{ kind: 'error', text: shown }])
    expect(transport.calls.filter((call) => call.cmd === 'take_settings_file_notice')).toHaveLength(1)
    expect(transport.listenerCount('clipboard-change')).toBe(1)

    const fine = await boot({ runVersion: VERSION })
    expect(fine.message.shown).toEqual([])
  })

  test('after the start the search key toggles the box', async () => {
    const { state } = await boot({ runVersion: VERSION })
    document.dispatchEvent(keyDown({ key: 'F', ctrlKey: true }))
    await settle()
    expect(state.searchBoxVisible.value).toBe(true)
  })
})

describe('the search shortcut', () => {
  async function handler() {
    const list = await freshList()
    dataFiles.set('shortcutKeys.json', JSON.stringify({ search: { name: '搜索', key: ['ctrl', 'shift', 'k'] } }))
    const { handleSearchShortcutKey } = await import('@/pages/list/searchShortcut')
    const key = async (timeStamp: number, key: string, mods: Partial<KeyboardEvent> = {}) => {
      await handleSearchShortcutKey({ timeStamp, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods } as KeyboardEvent)
    }
    return { state: list.state, key }
  }
  const chord = { ctrlKey: true, shiftKey: true }

  test('two presses within 100 ms toggle the box once', async () => {
    const { state, key } = await handler()
    await key(1000, 'K', chord)
    await key(1050, 'K', chord)
    expect(state.searchBoxVisible.value).toBe(true)
    await key(1150, 'K', chord)
    expect(state.searchBoxVisible.value).toBe(false)
  })

  test('the shortcut typed fast right after its modifiers, or after another key, opens the box', async () => {
    const { state, key } = await handler()
    await key(1000, 'Control', { ctrlKey: true })
    await key(1005, 'Shift', chord)
    await key(1010, 'K', chord)
    expect(state.searchBoxVisible.value).toBe(true)
    await key(2000, 'a')
    await key(2020, 'K', chord)
    expect(state.searchBoxVisible.value).toBe(false)
  })

  test.each([
    ['Escape closes an open box', true, 'Escape', {}, false],
    ['Escape leaves a closed box closed', false, 'Escape', {}, false],
    ['extra modifiers are another key', false, 'k', { ...chord, altKey: true }, false],
    ['a missing modifier is another key', false, 'k', { ctrlKey: true }, false],
  ])('%s', async (_name, open, pressed, mods, after) => {
    const { state, key } = await handler()
    state.searchBoxVisible.value = open
    await key(1000, pressed, mods)
    expect(state.searchBoxVisible.value).toBe(after)
  })
})

test('teardown removes every listener and timer of the page; the global shortcuts stay', async () => {
  const list = await boot({ runVersion: VERSION, settings: { autoHideWindow: true, dataRetentionDays: 7 } })
  expect(vi.getTimerCount()).toBeGreaterThanOrEqual(3)
  const shortcuts = [...list.desktop.registered]
  list.teardown()
  await settle()
  const remaining = new Set(
    ['global-shortcut://event', 'language-changed'].filter((event) => list.transport.listenerCount(event) > 0),
  )
  // The host module's shortcut dispatch and the window's language listener belong to the window, not the page.
  expect(list.transport.listenerCount()).toBe([...remaining].reduce((n, event) => n + list.transport.listenerCount(event), 0))
  expect(vi.getTimerCount()).toBe(0)
  expect([...list.desktop.registered]).toEqual(shortcuts)
  expect(shortcuts).toContain('Alt+C')
})
