import { beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { FakeTransport } from '../support/fakeTransport'
import { files, resetDataFolder, savedJson, saves, serveStores } from '../support/fakeDataFolder'
import { LOCAL_DATA_DIR } from '../support/fakeFolders'
import { clearLog, messages } from '../support/logSpy'
import settingValueCases from './settingValueCases.json'

vi.mock('@/host/fs', () => import('../support/fakeDataFolder'))
vi.mock('@/host/path', () => import('../support/fakeFolders'))
vi.mock('@/host/log', () => import('../support/logSpy'))

import {
  DEFAULT_SETTINGS,
  SETTINGS_KEYS,
  getAnimationDuration,
  getAutoCheckUpdate,
  getAutoCheckUpdateInterval,
  getEnableImageSave,
  getImageBasePath,
  getTheme,
  getWindowSize,
  initSettings,
  setLanguages,
  setAutoHideWindow,
  setWindowSize,
  settingValue,
  speedLevelToDuration,
  type SettingKey,
} from '@/services/settings'

let host: FakeTransport

beforeEach(() => {
  resetDataFolder()
  clearLog()
  host = new FakeTransport('settings')
  serveStores(host)
  setTransport(host)
})

// The host reads the settings it shares with the pages by these same cases.
const valueCases = (settingValueCases as Array<{ key?: SettingKey; stored?: unknown; expected?: unknown }>)
  .filter((entry): entry is { key: SettingKey; stored?: unknown; expected: unknown } => entry.key !== undefined)
  .map((entry) => [entry.key, 'stored' in entry ? entry.stored : undefined, entry.expected] as const)

describe('fallback rules', () => {
  test.each(valueCases)('%s holding %j answers %j', (key, stored, expected) => {
    expect(settingValue(key, stored)).toBe(expected)
  })

  test('every key reads a value of another type as its default', () => {
    const otherType = { string: 1, number: 'x', boolean: 'true' } as const
    for (const key of Object.values(SETTINGS_KEYS)) {
      const wrong = otherType[typeof DEFAULT_SETTINGS[key] as keyof typeof otherType]
      expect([key, settingValue(key, wrong)]).toEqual([key, DEFAULT_SETTINGS[key]])
    }
  })

  test('getters read the store at every call', async () => {
    files.set('settings.json', JSON.stringify({ theme: '', animationDuration: 0, windowWidth: 0, windowHeight: 700 }))
    expect(await getTheme()).toBe('light')
    expect(await getAnimationDuration()).toBe(0)
    expect(await getWindowSize()).toEqual({ width: 350, height: 700 })
    expect(await getEnableImageSave()).toBe(true)
    await host.invoke('plugin:store|set', { path: 'settings.json', key: 'theme', value: 'pink' })
    expect(await getTheme()).toBe('pink')
  })
})

describe('setters', () => {
  test('log the value, then write the key', async () => {
    await setAutoHideWindow(true)
    await setWindowSize(400, 600)
    expect(messages('info')).toEqual(['保存自动隐藏窗口: true', '保存窗口大小: {width:400, height:600}'])
    expect(await getWindowSize()).toEqual({ width: 400, height: 600 })
  })

  test('setLanguages tells the host after storing, and rejects with its failure', async () => {
    host.on('update_current_locale', ({ locale }) => {
      if (locale === 'xxXX') throw 'no such language'
      return null
    })
    await setLanguages('enUS')
    await expect(setLanguages('xxXX')).rejects.toBe('no such language')
    expect(host.calls.filter((c) => c.cmd !== 'plugin:store|load').map((c) => [c.cmd, c.args.value ?? c.args.locale])).toEqual([
      ['plugin:store|set', 'enUS'],
      ['update_current_locale', 'enUS'],
      ['plugin:store|set', 'xxXX'],
      ['update_current_locale', 'xxXX'],
    ])
  })
})

describe('initSettings', () => {
  test('no settings.json: every key, with the folders under the local-data folder', async () => {
    await initSettings()
    const saved = savedJson('settings.json')
    expect(Object.keys(saved)).toEqual(Object.values(SETTINGS_KEYS))
    expect(saved).toEqual({
      ...DEFAULT_SETTINGS,
      imageBasePath: `${LOCAL_DATA_DIR}/images`,
      pluginPath: `${LOCAL_DATA_DIR}/plugins`,
    })
    expect(saves).toEqual(['settings.json'])
    expect(messages('info')[0]).toBe('初始化用户配置')
  })

  test('a file with only theme "dark" gains the other 27 keys and keeps the theme', async () => {
    files.set('settings.json', JSON.stringify({ theme: 'dark' }))
    await initSettings()
    const saved = savedJson('settings.json')
    expect(Object.keys(saved)).toHaveLength(28)
    expect(saved.theme).toBe('dark')
    expect(saved.imageBasePath).toBe(`${LOCAL_DATA_DIR}/images`)
  })

  test('a key named inside another key counts as present', async () => {
    files.set('settings.json', JSON.stringify({ autoCheckUpdateInterval: 5 }))
    await initSettings()
    expect(savedJson('settings.json')).not.toHaveProperty('autoCheckUpdate')
    expect(await getAutoCheckUpdate()).toBe(true)
    expect(await getAutoCheckUpdateInterval()).toBe(5)
  })

  test('while the folder setting is missing, retention reads the image folder a first start then stores', async () => {
    const { retentionSettingsReader } = await import('@/services/settings/retentionReader')
    files.set('settings.json', JSON.stringify({ enableImageSave: true }))
    const before = await retentionSettingsReader.getImageFolder()
    await initSettings()
    expect(savedJson('settings.json').imageBasePath).toBe(before)
    expect(await retentionSettingsReader.getImageFolder()).toBe(before)
  })

  test('stored values are never changed, whatever they hold', async () => {
    files.set('settings.json', JSON.stringify({ imageBasePath: '', maxHistoryItems: 'lots' }))
    await initSettings()
    expect(savedJson('settings.json')).toMatchObject({ imageBasePath: '', maxHistoryItems: 'lots' })
    expect(await getImageBasePath()).toBe('')
  })
})

describe('shared values', () => {
  test.each([
    ['fast', 150],
    ['normal', 350],
    ['slow', 500],
    ['turbo', 350],
    ['', 350],
  ])('speed level %s lasts %d ms', (level, duration) => {
    expect(speedLevelToDuration(level)).toBe(duration)
  })

  test('key constants name the keys in capitals', () => {
    expect(SETTINGS_KEYS.AUTO_CHECK_UPDATE_INTERVAL).toBe('autoCheckUpdateInterval')
    expect(SETTINGS_KEYS.THEME).toBe('theme')
  })
})
