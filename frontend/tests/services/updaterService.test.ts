import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { FakeTransport } from '../support/fakeTransport'
import { files, resetDataFolder, serveStores } from '../support/fakeDataFolder'
import { clearLog, messages } from '../support/logSpy'

vi.mock('@/host/fs', () => import('../support/fakeDataFolder'))
vi.mock('@/host/path', () => import('../support/fakeFolders'))
vi.mock('@/host/log', () => import('../support/logSpy'))

const HOUR = 3_600_000
const RELEASE = { rid: 1, currentVersion: '0.3.0', version: '0.4.0', date: '', body: '', rawJson: {} }
const LABELS = { alreadyLatestHint: 'Already the latest', checkUpdateErrorHint: 'Check failed: ' }

type CheckAnswer = 'found' | 'none' | 'failure'
type Permission = 'granted' | 'granted on request' | 'refused'

interface HostOptions {
  settings?: Record<string, unknown>
  answer?: CheckAnswer
  permission?: Permission
}

/** A fresh list window's update service over a fake host that counts checks, windows and notices. */
async function freshUpdater(options: HostOptions = {}) {
  vi.resetModules()
  resetDataFolder()
  clearLog()
  if (options.settings) files.set('settings.json', JSON.stringify(options.settings))
  const host = new FakeTransport('list')
  serveStores(host)
  let answer: CheckAnswer = options.answer ?? 'none'
  const permission = options.permission ?? 'granted'
  const notifications: unknown[] = []
  host
    .on('plugin:updater|check', () => {
      if (answer === 'failure') throw 'no endpoint answered'
      return answer === 'found' ? RELEASE : null
    })
    .on('plugin:notification|is_permission_granted', () => permission === 'granted')
    .on('plugin:notification|request_permission', () => (permission === 'refused' ? 'denied' : 'granted'))
    .on('plugin:notification|notify', ({ options }) => void notifications.push(options))
    .on('get_page_locale', () => JSON.stringify({ title: 'Update' }))
    .on('plugin:window|get_all_windows', () => [])
    .on('plugin:webview|create_webview_window', () => null)
  const { setTransport } = await import('@/host/transport')
  setTransport(host)
  const { currentLanguage } = await import('@/services/locale')
  currentLanguage.value.pages.list = { ...LABELS }
  const updater = await import('@/services/UpdaterService')
  return {
    host,
    updater,
    service: updater.UpdaterService.getInstance(),
    notifications,
    answer: (next: CheckAnswer) => void (answer = next),
    checks: () => host.calls.filter((c) => c.cmd === 'plugin:updater|check').length,
    windowsOpened: () =>
      host.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window').map((c) => (c.args.options as { label: string }).label),
    asked: () => host.calls.some((c) => c.cmd.startsWith('plugin:notification|') && c.cmd !== 'plugin:notification|notify'),
    settingsChanged: (payload: { isUpdate: boolean; updateMode: string; interval: number }) =>
      host.deliver({ event: 'update-auto-check-update', windowLabel: 'settings', payload }),
  }
}

/** Runs timers due within MS and lets the checks they started finish. */
async function elapse(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms)
  for (let i = 0; i < 10; i++) await Promise.resolve()
}

// The first import compiles the service with the window and settings modules; fresh copies reuse it.
beforeAll(() => import('@/services/UpdaterService'))

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('at list start', () => {
  test.each([
    ['automatic checks off', { autoCheckUpdate: false, updateMode: 'timing' }, 0, 0],
    ['timing, every 2 hours', { autoCheckUpdate: true, updateMode: 'timing', autoCheckUpdateInterval: 2 }, 1, 3],
    ['timing with the defaults (every hour)', {}, 1, 6],
    ['once after running', { autoCheckUpdate: true, updateMode: 'after-running', autoCheckUpdateInterval: 2 }, 1, 1],
  ])('%s', async (_name, settings, atStart, after5Hours) => {
    const { updater, checks } = await freshUpdater({ settings })
    await updater.initUpdater()
    await elapse()
    expect(checks()).toBe(atStart)
    await elapse(5 * HOUR)
    expect(checks()).toBe(after5Hours)
  })

  test('a check in the start never holds up the list window', async () => {
    const { host, updater } = await freshUpdater()
    host.on('plugin:updater|check', () => new Promise(() => undefined))
    await updater.initUpdater()
    expect(host.listenerCount('update-auto-check-update')).toBe(1)
  })

  test('stopping ends the timer and the settings listener', async () => {
    const { host, updater, checks } = await freshUpdater()
    await updater.initUpdater()
    await elapse()
    updater.stopUpdater()
    await elapse(3 * HOUR)
    expect(checks()).toBe(1)
    expect(host.listenerCount('update-auto-check-update')).toBe(0)
    expect(messages('info')).toContain('停止自动检查更新任务')
  })

  test('720 hours elapse in full before the next check', async () => {
    const { service, updater, checks } = await freshUpdater({ settings: { autoCheckUpdateInterval: 720 } })
    await updater.initUpdater()
    await elapse()
    expect(service.intervalTime).toBe(2_592_000_000)
    await elapse(720 * HOUR - 1)
    expect(checks()).toBe(1)
    await elapse(1)
    expect(checks()).toBe(2)
  })
})

describe('a settings change', () => {
  // Times in hours from the start; each event lands at its time, checks are counted after it.
  test.each<[string, Record<string, unknown>, { at: number; payload: { isUpdate: boolean; updateMode: string; interval: number } }, number[]]>([
    ['switched off', { autoCheckUpdateInterval: 1 }, { at: 0.5, payload: { isUpdate: false, updateMode: 'timing', interval: 1 } }, []],
    [
      'after running, then timing: the timer starts with no check',
      { updateMode: 'after-running' },
      { at: 0.5, payload: { isUpdate: true, updateMode: 'timing', interval: 1 } },
      [1.5, 2.5, 3.5],
    ],
    [
      'interval 2 to 3: the next check 3 hours after the change',
      { autoCheckUpdateInterval: 2 },
      { at: 1.5, payload: { isUpdate: true, updateMode: 'timing', interval: 3 } },
      [4.5],
    ],
    [
      'the alert mode changed: the same period starts over',
      { autoCheckUpdateInterval: 2 },
      { at: 1.5, payload: { isUpdate: true, updateMode: 'timing', interval: 2 } },
      [3.5],
    ],
    [
      'timing to after running: no more checks',
      { autoCheckUpdateInterval: 1 },
      { at: 0.5, payload: { isUpdate: true, updateMode: 'after-running', interval: 1 } },
      [],
    ],
  ])('%s', async (_name, settings, change, checkTimes) => {
    const { updater, checks, settingsChanged } = await freshUpdater({ settings })
    await updater.initUpdater()
    await elapse()
    await elapse(change.at * HOUR)
    const before = checks()
    settingsChanged(change.payload)
    await elapse()
    expect(checks()).toBe(before)

    const seen: number[] = []
    let now = change.at
    for (const step of [0.25, 0.25, 0.5, 0.5, 0.5, 0.5, 0.5]) {
      await elapse(step * HOUR)
      now += step
      if (checks() > before + seen.length) seen.push(now)
    }
    expect(seen).toEqual(checkTimes)
  })
})

describe('one check', () => {
  type Kind = 'manual' | 'toast' | 'dialog'
  interface Outcome {
    window: boolean
    badge: boolean
    notice?: string
  }
  test.each<[Kind, CheckAnswer, Outcome]>([
    ['manual', 'found', { window: true, badge: false }],
    ['manual', 'none', { window: false, badge: false, notice: 'Already the latest' }],
    ['manual', 'failure', { window: false, badge: false, notice: 'Check failed: no endpoint answered' }],
    ['toast', 'found', { window: false, badge: true }],
    ['toast', 'none', { window: false, badge: false }],
    ['toast', 'failure', { window: false, badge: false }],
    ['dialog', 'found', { window: true, badge: false }],
    ['dialog', 'none', { window: false, badge: false }],
    ['dialog', 'failure', { window: false, badge: false }],
  ])('%s, %s', async (kind, answer, outcome) => {
    const settings = { newVersionAlertMode: kind === 'dialog' ? 'dialog' : 'toast' }
    const { updater, service, notifications, windowsOpened } = await freshUpdater({ settings, answer })
    await service.checkForUpdates(kind === 'manual')
    await elapse()
    expect({
      window: windowsOpened().includes('updater'),
      badge: updater.newVersionAvailable.value,
      notice: (notifications[0] as { body?: string } | undefined)?.body,
    }).toEqual(outcome)
    expect(notifications.length).toBe(outcome.notice ? 1 : 0)
    if (outcome.notice) expect(notifications[0]).toMatchObject({ title: 'Vellumine' })
    expect(messages('error')).toEqual(answer === 'failure' ? ['在检查更新时出现错误：no endpoint answered'] : [])
    expect(messages('info').slice(0, 2)).toEqual([
      '触发检查更新操作',
      { found: '检查到新版本', none: '当前版本已是最新版本', failure: undefined }[answer],
    ].filter(Boolean))
  })

  test.each<[Permission, number]>([
    ['granted', 1],
    ['granted on request', 1],
    ['refused', 0],
  ])('no release, notification permission %s', async (permission, shown) => {
    const { service, notifications } = await freshUpdater({ permission })
    await service.checkForUpdates(true)
    expect(notifications.length).toBe(shown)
    expect(messages('info')).toContain('当前版本已是最新版本')
  })

  test('the failure notice is sent without asking for permission', async () => {
    const { service, notifications, asked } = await freshUpdater({ answer: 'failure', permission: 'refused' })
    await service.checkForUpdates(true)
    expect(notifications).toEqual([{ title: 'Vellumine', body: 'Check failed: no endpoint answered' }])
    expect(asked()).toBe(false)
  })

  test('the badge stays once raised, through later checks and opening the updater', async () => {
    const { updater, service, answer } = await freshUpdater({ answer: 'found' })
    await service.checkForUpdates(false)
    answer('none')
    await service.checkForUpdates(false)
    await service.showUpdateWindow()
    expect(updater.newVersionAvailable.value).toBe(true)
  })
})
