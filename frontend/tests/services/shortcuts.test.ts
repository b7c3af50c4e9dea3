import { beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { FakeTransport } from '../support/fakeTransport'
import { files, resetDataFolder, savedJson, serveStores } from '../support/fakeDataFolder'
import { clearLog, messages } from '../support/logSpy'

vi.mock('@/host/fs', () => import('../support/fakeDataFolder'))
vi.mock('@/host/path', () => import('../support/fakeFolders'))
vi.mock('@/host/log', () => import('../support/logSpy'))
vi.mock('@/host/app', () => ({ getVersion: async () => '0.3.0' }))

import {
  checkRunVersion,
  recordRunVersion,
  formatShortcutText,
  getQuickPasteKeyAvailable,
  getWakeUpRoutineKeyAvailable,
  getWakeUpRoutineShortcut,
  initShortcutKeys,
  setQuickPasteKeyAvailable,
  setSearchShortcut,
  toAccelerator,
} from '@/services/shortcuts'

const TIME = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/

beforeEach(() => {
  resetDataFolder()
  clearLog()
  const host = new FakeTransport('list')
  serveStores(host)
  setTransport(host)
})

describe('key-list texts', () => {
  test.each([
    [['ctrl', 'alt', '1'], 'linux', 'Ctrl+Alt+1', 'Ctrl+Alt+1'],
    [['meta', 'v'], 'linux', 'Super+V', 'Super+V'],
    [['meta', 'v'], 'windows', 'Super+V', 'Win+V'],
    [['meta', 'v'], 'macos', 'Super+V', '⌘+V'],
    [['alt', 'c'], 'linux', 'Alt+C', 'Alt+C'],
    [['ctrl', 'space'], 'linux', 'Ctrl+SPACE', 'Ctrl+SPACE'],
    [['shift', 'meta', 'a'], 'linux', 'Shift+Super+A', 'Shift+Super+A'],
    [['Meta', 'F1'], 'windows', 'Super+F1', 'Win+F1'],
    [['ctrl', 'enter'], 'linux', 'Ctrl+ENTER', 'Ctrl+ENTER'],
  ])('%j on %s', (keys, os, accelerator, shown) => {
    expect(toAccelerator(keys)).toBe(accelerator)
    expect(formatShortcutText(keys, os)).toBe(shown)
  })
})

describe('shortcut store', () => {
  test('a file with only the wake shortcut gains the other two and keeps it', async () => {
    const wake = { name: '唤醒程序', key: ['meta', 'v'] }
    files.set('shortcutKeys.json', JSON.stringify({ wakeUpRoutine: wake }))
    await initShortcutKeys()
    expect(savedJson('shortcutKeys.json')).toEqual({
      wakeUpRoutine: wake,
      search: { name: '搜索', key: ['ctrl', 'f'] },
      quickPaste: { name: '快速粘贴', key: ['ctrl', 'alt'] },
    })
    expect(await getWakeUpRoutineShortcut()).toEqual(wake)
  })

  test('no file: the three defaults, in order', async () => {
    await initShortcutKeys()
    expect(Object.keys(savedJson('shortcutKeys.json'))).toEqual(['search', 'wakeUpRoutine', 'quickPaste'])
    expect(messages('info')).toEqual(['初始化用户快捷键配置'])
  })

  test('a getter hands out a copy of the default, and a setter logs the entry as compact JSON', async () => {
    const entry = await getWakeUpRoutineShortcut()
    entry.key.push('x')
    expect((await getWakeUpRoutineShortcut()).key).toEqual(['alt', 'c'])

    await setSearchShortcut({ name: '搜索', key: ['ctrl', 'shift', 'k'] })
    expect(messages('info')).toEqual(['保存搜索快捷键{"name":"搜索","key":["ctrl","shift","k"]}'])
  })

  test('availability is absent before any registration and saved at once after one', async () => {
    expect(await getQuickPasteKeyAvailable(3)).toBeUndefined()
    expect(await getWakeUpRoutineKeyAvailable()).toBeUndefined()
    await setQuickPasteKeyAvailable(3, false)
    expect(savedJson('keyAvailable.json')).toEqual({ quick_paste3_key_available: false })
    expect(await getQuickPasteKeyAvailable(3)).toBe(false)
  })
})

describe('checkRunVersion', () => {
  test.each([
    ['no run.json', undefined, true, '程序第一次安装启动，当前版本号：0.3.0'],
    ['an empty version', '', true, '程序第一次安装启动，当前版本号：0.3.0'],
    ['the same version', '0.3.0', false, undefined],
    ['an older version', '0.2.9', true, '程序更新，当前版本号：0.3.0，上次版本号：0.2.9'],
    ['a newer version', '0.4.0', true, '程序更新，当前版本号：0.3.0，上次版本号：0.4.0'],
  ])('%s', async (_, stored, answer, line) => {
    if (stored !== undefined) files.set('run.json', JSON.stringify({ version: stored, latest_run_time: 'earlier' }))
    expect(await checkRunVersion()).toBe(answer)
    const record = savedJson('run.json')
    // A start that calls for the defaults records its version only once they are written.
    expect(record.version).toBe(answer ? stored : '0.3.0')
    expect(record.latest_run_time).toMatch(TIME)
    expect(messages('info')).toEqual(line ? [line] : [])
    await recordRunVersion()
    expect(savedJson('run.json')).toMatchObject({ version: '0.3.0', latest_run_time: record.latest_run_time })
  })
})
