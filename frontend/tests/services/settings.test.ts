import { beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { FakeTransport } from '../support/fakeTransport'
import { files, resetDataFolder, savedJson, saves, serveStores } from '../support/fakeDataFolder'
import { LOCAL_DATA_DIR } from '../support/fakeFolders'
import { clearLog, messages } from '../support/logSpy'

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

describe('fallback rules', () => {
  test.each<[SettingKey, unknown, unknown]>([
    // "missing": absent or null
    ['maxHistoryItems', 0, 0],
    ['dataRetentionDays', 0, 0],
    ['animationDuration', 0, 0],
    ['maxHistoryItems', undefined, 2000],
    ['dataRetentionDays', null, 30],
    ['animationDuration', undefined, 350],
    ['enableImageSave', false, false],
    ['enableImageSave', null, true],
    ['alwaysOnTop', undefined, true],
    // "missing or empty": also false, 0 and the empty text
    ['autoCheckUpdateInterval', 0, 1],
    ['windowWidth', 0, 350],
    ['windowHeight', false, 550],
    ['theme', '', 'light'],
    ['languages', null, 'zhCN'],
    ['imageBasePath', '', ''],
    // bounded numbers are held to the bounds and rounded, as their fields settle them
    ['maxHistoryItems', 1.2e29, 10000],
    ['dataRetentionDays', -3, 0],
    ['autoCheckUpdateInterval', 2.5, 3],
    ['windowWidth', 5000, 800],
    ['windowHeight', 20, 550],
    ['animationDuration', 1e9, 1e9],
    // stored values of the key's type come back unchanged
    ['theme', 'dark', 'dark'],
    ['searchModel', 'advanced', 'advanced'],
    // a value of another type reads as a missing one
    ['maxHistoryItems', true, 2000],
    ['maxHistoryItems', '2.5', 2000],
    ['maxHistoryItems', 'lots', 2000],
    ['maxHistoryItems', { rows: 5 }, 2000],
    ['maxHistoryItems', [500], 2000],
    ['alwaysOnTop', 'false', true],
    ['enableImageSave', 0, true],
    ['windowWidth', '500', 350],
    ['searchModel', 0, 'simple'],
  ])('%s holding %j answers %j', (key, stored, expected) => {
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
