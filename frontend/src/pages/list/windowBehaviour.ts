import { invoke } from '@/host/core'
import { listen } from '@/host/event'
import { isRegistered, register, unregister, type ShortcutEvent } from '@/host/globalShortcut'
import { sendNotification } from '@/host/notification'
import {
  availableMonitors,
  currentMonitor,
  cursorPosition,
  getCurrentWindow,
  LogicalSize,
  PhysicalPosition,
  type Monitor,
} from '@/host/window'
import { currentLanguage, fillPlaceholders } from '@/services/locale'
import { getAutoHideWindow } from '@/services/settings'
import {
  formatShortcutText,
  getQuickPasteShortcut,
  getWakeUpRoutineShortcut,
  setQuickPasteKeyAvailable,
  setWakeUpRoutineKeyAvailable,
  toAccelerator,
  type ShortcutEntry,
} from '@/services/shortcuts'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { autoHideEnabled, copyItem, entryFromTop, hideMainWindow, listeningActive, type MessageBar } from './state'
import { ListenerSet } from './state/listenerSet'
import { listenCheckUpdate, listenOpenAbout, listenOpenSettings, listenTrayOpenWindow } from './trayListeners'
import { wakePosition } from './wakePlacement'

// The main window's resident behaviour: the global wake and quick-paste shortcuts, hiding on focus
// loss, and the settings events that change the window. Only the list window runs it.

export const UPDATE_OPEN_WINDOW_KEY = 'update-open-window-key'
export const UPDATE_QUICK_PASTE_KEY = 'update-quick-paste-key'
export const UPDATE_AUTO_HIDE_WINDOW = 'update-auto-hide-window'
export const UPDATE_ALWAYS_ON_TOP = 'update-always-on-top'
export const UPDATE_LISTENING = 'update-listening'
export const UPDATE_WINDOW_SIZE = 'update-window-size'

export const AUTO_HIDE_TICK_MS = 200
export const QUICK_PASTE_DIGITS = [1, 2, 3, 4, 5, 6, 7, 8, 9] as const
const NOTIFICATION_TITLE = 'Vellumine'

let autoHideTimer: ReturnType<typeof setInterval> | undefined
let documentFocused = false
// The tray-open-window listener goes first and the others after the timer, as they were set up.
let trayListener: ListenerSet | undefined
let listeners: ListenerSet | undefined

function listLabel(key: string): string {
  const text = currentLanguage.value.pages.list?.[key]
  return typeof text === 'string' ? text : ''
}

function notify(labelKey: string, keys: string): void {
  const body = fillPlaceholders(listLabel(labelKey), { '{keys}': keys })
  void sendNotification({ title: NOTIFICATION_TITLE, body }).catch(() => undefined)
}

function record(write: () => Promise<void>): void {
  void write().catch(() => undefined)
}

async function monitorsOrNone(): Promise<Monitor[]> {
  return availableMonitors().catch(() => [])
}

/** Shows the hidden window at the cursor, or hides the shown one. */
async function wake(): Promise<void> {
  const win = getCurrentWindow()
  if (await win.isVisible()) {
    await hideMainWindow()
    return
  }
  const [cursor, size, monitors, own] = await Promise.all([
    cursorPosition(),
    win.outerSize(),
    monitorsOrNone(),
    currentMonitor().catch(() => null),
  ])
  const at = wakePosition(cursor, size, monitors, own)
  if (at) await win.setPosition(new PhysicalPosition(at.x, at.y))
  await win.show()
  await win.setFocus()
  window.focus()
  document.body.focus()
  document.body.click()
}

export async function registerWakeShortcut(accelerator: string): Promise<void> {
  await register(accelerator, (event: ShortcutEvent) => {
    if (event.state !== 'Pressed') return
    void wake().catch(() => undefined)
  })
}

/** Registers the stored wake shortcut again and records whether that worked. */
export async function initWakeShortcut(): Promise<void> {
  const { key } = await getWakeUpRoutineShortcut()
  if (!key?.length) return
  try {
    const accelerator = toAccelerator(key)
    if (await isRegistered(accelerator)) await unregister(accelerator)
    await registerWakeShortcut(accelerator)
    record(() => setWakeUpRoutineKeyAvailable(true))
  } catch (err) {
    logError(`打开程序快捷键注册失败，${errorText(err)}`)
    notify('registerOpenWindowShortcutKeysErrorHint', formatShortcutText(key))
    record(() => setWakeUpRoutineKeyAvailable(false))
  }
}

/** The shortcut that copies the N-th shown entry; nothing happens while fewer are shown. */
export async function registerQuickPasteShortcut(accelerator: string, n: number, message: MessageBar): Promise<void> {
  await register(accelerator, (event: ShortcutEvent) => {
    if (event.state !== 'Pressed') return
    void entryFromTop(n).then((entry) => entry && copyItem(entry, message))
  })
}

/** Unregisters and registers MODIFIERS+digit for each digit; answers the key lists that failed. */
async function registerDigits(modifiers: readonly string[], message: MessageBar, onResult?: (n: number, ok: boolean) => void) {
  const failed: string[][] = []
  for (const n of QUICK_PASTE_DIGITS) {
    const keys = [...modifiers, String(n)]
    try {
      const accelerator = toAccelerator(keys)
      if (await isRegistered(accelerator)) await unregister(accelerator)
      await registerQuickPasteShortcut(accelerator, n, message)
      onResult?.(n, true)
    } catch (err) {
      logError(`快速粘贴快捷键注册失败，${errorText(err)}`)
      onResult?.(n, false)
      failed.push(keys)
    }
  }
  return failed
}

/** Registers the nine stored quick-paste shortcuts; one notification names all that failed. */
export async function initQuickPasteShortcuts(message: MessageBar): Promise<void> {
  const { key } = await getQuickPasteShortcut()
  if (!key?.length) return
  const failed = await registerDigits(key, message, (n, ok) => record(() => setQuickPasteKeyAvailable(n, ok)))
  if (failed.length > 0) {
    notify('registerQuickPasteShortcutKeysErrorHint', failed.map((keys) => formatShortcutText(keys)).join(','))
  }
}

async function autoHideTick(): Promise<void> {
  window.onfocus = () => {
    documentFocused = true
  }
  window.onblur = () => {
    documentFocused = false
  }
  const win = getCurrentWindow()
  const focused = await win.isFocused()
  if (documentFocused || focused) return
  if (await win.isVisible()) await hideMainWindow()
}

/** Hides the window once neither the page nor the window has the focus. Ticks do not wait for each other. */
export function startAutoHideTimer(): ReturnType<typeof setInterval> {
  logInfo('初始化窗口失焦定时任务')
  return setInterval(() => void autoHideTick().catch(() => undefined), AUTO_HIDE_TICK_MS)
}

function stopAutoHideTimer(): void {
  if (autoHideTimer !== undefined) clearInterval(autoHideTimer)
  autoHideTimer = undefined
}

type Fields = Record<string, unknown> | null | undefined

function keyList(payload: Fields, entry: 'wakeUpRoutine' | 'quickPaste'): string[] {
  const keys = (payload?.keys as Record<string, Partial<ShortcutEntry> | undefined> | undefined)?.[entry]?.key
  return Array.isArray(keys) ? keys.filter((key): key is string => typeof key === 'string') : []
}

function onAutoHideChange(payload: Fields): void {
  const isAutoHide = Boolean(payload?.isAutoHide)
  autoHideEnabled.value = isAutoHide
  stopAutoHideTimer()
  if (isAutoHide) autoHideTimer = startAutoHideTimer()
  void getCurrentWindow().setSkipTaskbar(isAutoHide).catch(() => undefined)
}

/** Sets up the shortcuts, the auto-hide timer and the window's event handlers. Never rejects. */
export async function initWindowBehaviour(message: MessageBar): Promise<void> {
  disposeWindowBehaviour()
  const tray = new ListenerSet()
  const set = new ListenerSet()
  trayListener = tray
  listeners = set
  const on = <T>(event: string, handler: (payload: T) => void) => set.add(listen<T>(event, (e) => handler(e.payload)))
  try {
    await tray.add(listenTrayOpenWindow())
    const autoHide = await getAutoHideWindow()
    if (set.isClosed) return
    autoHideEnabled.value = autoHide
    if (autoHide) {
      stopAutoHideTimer()
      autoHideTimer = startAutoHideTimer()
    }
    await set.add(listenOpenSettings())
    await set.add(listenOpenAbout())
    await set.add(listenCheckUpdate())
    void initQuickPasteShortcuts(message).catch((err) => logError(`注册快捷键快速粘贴失败${errorText(err)}`))
    await on<Fields>(UPDATE_OPEN_WINDOW_KEY, (payload) => {
      const keys = keyList(payload, 'wakeUpRoutine')
      // The settings page has freed the old combination already; a failure here is not reported.
      if (keys.length) void registerWakeShortcut(toAccelerator(keys)).catch(() => undefined)
    })
    await on<Fields>(UPDATE_QUICK_PASTE_KEY, (payload) => {
      const keys = keyList(payload, 'quickPaste')
      if (keys.length) void registerDigits(keys, message)
    })
    await on<Fields>(UPDATE_AUTO_HIDE_WINDOW, onAutoHideChange)
    await on<Fields>(UPDATE_ALWAYS_ON_TOP, (payload) => {
      void getCurrentWindow().setAlwaysOnTop(Boolean(payload?.isTop)).catch(() => undefined)
    })
    void initWakeShortcut().catch((err) => logError(`注册快捷键打开当前窗口失败${errorText(err)}`))
    const listening = await invoke<boolean>('is_listening')
    if (!set.isClosed) listeningActive.value = Boolean(listening)
    await on<unknown>(UPDATE_LISTENING, (payload) => {
      listeningActive.value = Boolean(payload)
    })
    await on<Fields>(UPDATE_WINDOW_SIZE, (payload) => {
      const width = Number(payload?.width)
      const height = Number(payload?.height)
      if (width > 0 && height > 0) void getCurrentWindow().setSize(new LogicalSize(width, height)).catch(() => undefined)
    })
  } catch (err) {
    logError(`窗口配置初始化失败${errorText(err)}`)
  }
}

/** Removes the handlers and stops the timer; the global shortcuts stay registered. */
export function disposeWindowBehaviour(): void {
  trayListener?.close()
  trayListener = undefined
  stopAutoHideTimer()
  listeners?.close()
  listeners = undefined
}

