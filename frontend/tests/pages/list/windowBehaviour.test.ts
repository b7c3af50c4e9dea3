import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { wakePosition } from '@/pages/list/wakePlacement'
import { files as dataFiles, storeValue } from '../../support/fakeDataFolder'
import { insertItem } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { fakeDesktop, press, type DesktopOptions } from './fakeDesktop'
import { freshList, messageBar, settle } from './listHarness'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const T0 = 1_700_000_000_000

// The first import compiles the whole list window; later fresh copies reuse that work.
beforeAll(() => Promise.all([import('@/pages/list/windowBehaviour')]))

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ now: T0 })
})
afterEach(() => vi.useRealTimers())

const EVENTS = [
  'tray-open-window',
  'open-settings',
  'open-about',
  'check-update',
  'update-open-window-key',
  'update-quick-paste-key',
  'update-auto-hide-window',
  'update-always-on-top',
  'update-listening',
  'update-window-size',
]

async function behaviour(desktopOptions: DesktopOptions = {}, settings: Record<string, unknown> = {}, rows = 0) {
  const list = await freshList()
  dataFiles.set('settings.json', JSON.stringify(settings))
  for (let i = 1; i <= rows; i++) insertItem(list.db, { content: `entry ${i}`, copy_time: T0 - i })
  const desktop = fakeDesktop(list.transport, desktopOptions)
  const wb = await import('@/pages/list/windowBehaviour')
  const message = messageBar()
  await list.state.loadItems()
  await wb.initWindowBehaviour(message.bar)
  await settle()
  return { ...list, desktop, wb, message }
}

describe('where the wake shortcut puts the window', () => {
  const monitor = (x: number, y: number, width: number, height: number) => ({ position: { x, y }, size: { width, height } })
  const single = [monitor(0, 0, 1920, 1080)]
  const pair = [monitor(0, 0, 1920, 1080), monitor(1920, 0, 1280, 1024)]
  const window = { width: 350, height: 550 }
  // A 30-pixel panel along the bottom, and one along the top of a second monitor.
  const paneled = (m: ReturnType<typeof monitor>, top: number, bottom: number) => ({
    ...m,
    workArea: { position: { x: m.position.x, y: m.position.y + top }, size: { width: m.size.width, height: m.size.height - top - bottom } },
  })
  const panels = [paneled(monitor(0, 0, 1280, 800), 0, 30), paneled(monitor(1280, 0, 1920, 1080), 40, 0)]

  test.each([
    ['at the cursor when it fits', { x: 100, y: 100 }, single, single[0], { x: 100, y: 100 }],
    ['pulled back from the right and bottom edges', { x: 1800, y: 900 }, single, single[0], { x: 1570, y: 530 }],
    ['never moved at the left or top edge', { x: 0, y: 0 }, single, single[0], { x: 0, y: 0 }],
    ['inside the monitor under the cursor', { x: 3100, y: 1000 }, pair, pair[0], { x: 2850, y: 474 }],
    ['the window’s own monitor when none is under the cursor', { x: 5000, y: 900 }, pair, pair[0], { x: 1570, y: 530 }],
    ['where it stands when there is no monitor', { x: 100, y: 100 }, [], null, undefined],
    ['above a bottom panel', { x: 100, y: 700 }, panels, panels[0], { x: 100, y: 220 }],
    ['on the panel itself, back into the work area', { x: 1200, y: 790 }, panels, panels[0], { x: 930, y: 220 }],
    ['below a top panel of the monitor under the cursor', { x: 1500, y: 10 }, panels, panels[0], { x: 1500, y: 40 }],
    ['a work area smaller than the window keeps its top-left corner', { x: 50, y: 300 }, [paneled(monitor(0, 0, 1280, 500), 0, 0)], null, { x: 50, y: 0 }],
  ])('%s', (_name, cursor, monitors, own, expected) => {
    expect(wakePosition(cursor, window, monitors, own)).toEqual(expected)
  })
})

describe('the wake shortcut', () => {
  test('shows the hidden window at the cursor and focuses it', async () => {
    const { transport, desktop } = await behaviour({ cursor: { x: 1800, y: 900 } })
    expect(desktop.registered).toContain('Alt+C')
    expect(storeValue('keyAvailable.json', 'wake_up_routine_key_available')).toBe(true)
    press(transport, 'Alt+C')
    await settle()
    expect(desktop.position).toEqual({ x: 1570, y: 530 })
    expect(desktop.windowCalls.map((call) => call.cmd).filter((cmd) => ['set_position', 'show', 'set_focus'].includes(cmd))).toEqual([
      'set_position',
      'show',
      'set_focus',
    ])
  })

  test.each([
    ['hides the shown window and tells the host', false, true],
    ['leaves a pinned window alone', true, false],
  ])('%s', async (_name, pinned, hidden) => {
    const { transport, desktop } = await behaviour({ visible: true })
    const { useListFixedListenStore } = await import('@/stores/listFixedListen')
    if (pinned) useListFixedListenStore().fixed()
    press(transport, 'Alt+C')
    await settle()
    expect(desktop.visible).toBe(!hidden)
    expect(transport.calls.some((call) => call.cmd === 'hide_win_msg')).toBe(hidden)
  })

  test('a shortcut held by another program is logged, notified and recorded as unavailable', async () => {
    const { desktop } = await behaviour({ taken: ['Alt+C'] })
    expect(desktop.notifications).toEqual([{ title: 'Vellumine', body: 'wake Alt+C taken' }])
    expect(storeValue('keyAvailable.json', 'wake_up_routine_key_available')).toBe(false)
    expect(messages('error')).toEqual([expect.stringMatching(/^打开程序快捷键注册失败，Alt\+C is already registered/)])
  })
})

describe('quick paste', () => {
  test('one digit held elsewhere: the others work, one notification names it, each digit is recorded', async () => {
    const { desktop } = await behaviour({ taken: ['Ctrl+Alt+5'] })
    expect([...desktop.registered].filter((s) => s.startsWith('Ctrl+Alt+')).sort()).toEqual(
      [1, 2, 3, 4, 6, 7, 8, 9].map((n) => `Ctrl+Alt+${n}`),
    )
    expect(desktop.notifications).toEqual([{ title: 'Vellumine', body: 'paste Ctrl+Alt+5 taken' }])
    const recorded = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => storeValue('keyAvailable.json', `quick_paste${n}_key_available`))
    expect(recorded).toEqual([true, true, true, true, false, true, true, true, true])
    expect(messages('error').filter((line) => line.startsWith('快速粘贴快捷键注册失败，'))).toHaveLength(1)
  })

  test('several failing digits share one notification', async () => {
    const { desktop } = await behaviour({ taken: ['Ctrl+Alt+2', 'Ctrl+Alt+7'] })
    expect(desktop.notifications).toEqual([{ title: 'Vellumine', body: 'paste Ctrl+Alt+2,Ctrl+Alt+7 taken' }])
  })

  test.each([
    ['two entries shown: nothing is copied', 2, []],
    ['five entries shown: the third is copied', 5, [{ content: 'entry 3', format: 'text' }]],
  ])('Ctrl+Alt+3 with %s', async (_name, rows, copied) => {
    const { transport, clipboard } = await behaviour({}, {}, rows)
    press(transport, 'Ctrl+Alt+3')
    await settle(10)
    expect(clipboard).toEqual(copied)
  })

  test('new modifiers from the settings are registered again without records or notifications', async () => {
    const { transport, desktop } = await behaviour({ taken: ['Ctrl+Shift+4'] })
    const before = storeValue('keyAvailable.json', 'quick_paste4_key_available')
    transport.deliver({
      event: 'update-quick-paste-key',
      windowLabel: 'settings',
      payload: { keys: { quickPaste: { name: '快速粘贴', key: ['ctrl', 'shift'] } } },
    })
    await settle()
    expect([...desktop.registered].filter((s) => s.startsWith('Ctrl+Shift+'))).toHaveLength(8)
    expect(desktop.notifications).toEqual([])
    expect(storeValue('keyAvailable.json', 'quick_paste4_key_available')).toBe(before)
    expect(messages('error')).toEqual([expect.stringMatching(/^快速粘贴快捷键注册失败，Ctrl\+Shift\+4/)])
  })
})

describe('auto hide and the other settings events', () => {
  test('turning auto hide on twice runs one timer, which hides the window once it loses the focus', async () => {
    const { transport, desktop, wb } = await behaviour({ visible: true, focused: true })
    const auto = (isAutoHide: boolean) =>
      transport.deliver({ event: 'update-auto-hide-window', windowLabel: 'settings', payload: { isAutoHide } })
    const timersBefore = vi.getTimerCount()
    auto(true)
    auto(true)
    expect(vi.getTimerCount()).toBe(timersBefore + 1)
    await settle(wb.AUTO_HIDE_TICK_MS)
    expect(desktop.visible).toBe(true)

    desktop.focused = false
    await settle(wb.AUTO_HIDE_TICK_MS)
    expect(desktop.visible).toBe(false)
    expect(desktop.windowCalls.filter((call) => call.cmd === 'set_skip_taskbar').map((call) => call.args.value)).toEqual([true, true])

    auto(false)
    expect(vi.getTimerCount()).toBe(timersBefore)
  })

  test('a pinned window is not hidden on focus loss', async () => {
    const { desktop, wb } = await behaviour({ visible: true }, { autoHideWindow: true })
    const { useListFixedListenStore } = await import('@/stores/listFixedListen')
    useListFixedListenStore().fixed()
    await settle(wb.AUTO_HIDE_TICK_MS * 3)
    expect(desktop.visible).toBe(true)
  })

  test.each([
    ['update-window-size', { width: 400, height: 600 }, 'set_size', { label: 'list', width: 400, height: 600 }],
    ['update-always-on-top', { isTop: true }, 'set_always_on_top', { label: 'list', value: true }],
  ])('%s', async (event, payload, cmd, args) => {
    const { transport, desktop } = await behaviour()
    transport.deliver({ event, windowLabel: 'settings', payload })
    await settle()
    expect(desktop.windowCalls.filter((call) => call.cmd === cmd)).toEqual([{ cmd, args }])
  })

  test('the listening state follows the watcher', async () => {
    const { transport, state } = await behaviour()
    expect(state.listeningActive.value).toBe(true)
    transport.deliver({ event: 'update-listening', windowLabel: '', payload: false })
    expect(state.listeningActive.value).toBe(false)
  })
})

describe('the tray', () => {
  test("its update check is the user's: a release opens the updater, none shows one notification", async () => {
    const { transport, desktop, language } = await behaviour()
    language.value.pages.list.alreadyLatestHint = 'latest'
    const created: string[] = []
    let release: unknown = null
    transport
      .on('plugin:updater|check', () => release)
      .on('get_page_locale', () => JSON.stringify({ title: 'Update' }))
      .on('plugin:window|get_all_windows', () => ['list'])
      .on('plugin:webview|create_webview_window', ({ options }) => void created.push((options as { label: string }).label))
    const trayCheck = async () => {
      transport.deliver({ event: 'check-update', windowLabel: '', payload: '' })
      await settle()
    }
    await trayCheck()
    expect(desktop.notifications).toEqual([{ title: 'Vellumine', body: 'latest' }])
    expect(created).toEqual([])

    release = { rid: 3, currentVersion: '0.3.0', version: '0.4.0', date: '', body: '', rawJson: {} }
    await trayCheck()
    expect(created).toEqual(['updater'])
    expect(desktop.notifications.length).toBe(1)
  })
})

test('teardown removes every listener and the timer, and the global shortcuts stay', async () => {
  const { transport, desktop, wb } = await behaviour({}, { autoHideWindow: true })
  for (const event of EVENTS) expect(transport.listenerCount(event)).toBe(1)
  expect(vi.getTimerCount()).toBe(1)
  const registered = [...desktop.registered]
  wb.disposeWindowBehaviour()
  for (const event of EVENTS) expect(transport.listenerCount(event)).toBe(0)
  expect(vi.getTimerCount()).toBe(0)
  expect([...desktop.registered]).toEqual(registered)
  expect(transport.calls.some((call) => call.cmd === 'plugin:global-shortcut|unregister')).toBe(false)
})
