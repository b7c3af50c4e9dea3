import { reactive } from 'vue'
import { emit } from '@/host/event'
import { isRegistered, register, unregister } from '@/host/globalShortcut'
import { fillPlaceholders } from '@/services/locale'
import {
  formatShortcutText,
  getQuickPasteKeyAvailable,
  getQuickPasteShortcut,
  getSearchShortcut,
  getWakeUpRoutineKeyAvailable,
  getWakeUpRoutineShortcut,
  setQuickPasteShortcut,
  setSearchShortcut,
  setWakeUpRoutineShortcut,
  toAccelerator,
  type ShortcutEntry,
  type ShortcutKey,
} from '@/services/shortcuts'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { loadSection } from '../state/settingControl'
import type { SettingsPageState, ShortcutEntries } from '../state/settingsPageState'
import {
  capturedKeys,
  QUICK_PASTE_MARKER,
  sameKeys,
  takesTypingKey,
  withoutMarker,
  type KeyPress,
} from './keyCapture'

// The shortcut editor: a dialog that takes the next key combination pressed, tests at once whether
// the system lets the program have it, and saves it.

export const UPDATE_OPEN_WINDOW_KEY = 'update-open-window-key'
export const UPDATE_QUICK_PASTE_KEY = 'update-quick-paste-key'
/** Only the last press of a burst counts. */
export const CAPTURE_DEBOUNCE_MS = 100
export const QUICK_PASTE_DIGITS = [1, 2, 3, 4, 5, 6, 7, 8, 9] as const

export interface ShortcutEditorState {
  kind: ShortcutKey | ''
  /** What the dialog shows; for quick paste it ends with the marker. */
  capturedKeys: string[]
  shown: boolean
  /** Availability and hint of the stored combination, as the dialog opened. */
  startAvailable: boolean
  startHint: string
  available: boolean
  hint: string
  /** False while a press is being checked; presses meanwhile are ignored. */
  captureIdle: boolean
}

/** What the editor needs of the page that is not the page state itself. */
export interface KeyEvents {
  add(handler: (event: KeyboardEvent) => void): void
  remove(handler: (event: KeyboardEvent) => void): void
}

const documentKeys: KeyEvents = {
  add: (handler) => document.addEventListener('keydown', handler),
  remove: (handler) => document.removeEventListener('keydown', handler),
}

/** Each copy of the page gets entries of its own, read from the store. */
export function showShortcutSection(page: SettingsPageState): Promise<boolean> {
  return loadSection(page, '页面初始化失败：', async () => {
    const stored: ShortcutEntries = {
      search: await getSearchShortcut(),
      wakeUpRoutine: await getWakeUpRoutineShortcut(),
      quickPaste: await getQuickPasteShortcut(),
    }
    for (const kind of ['search', 'wakeUpRoutine', 'quickPaste'] as const) {
      page.savedShortcuts[kind] = copyEntry(stored[kind])
      page.editedShortcuts[kind] = copyEntry(stored[kind])
    }
  })
}

function copyEntry(entry: ShortcutEntry): ShortcutEntry {
  return { name: entry.name, key: [...entry.key] }
}

function plainEntries(entries: ShortcutEntries): ShortcutEntries {
  return { search: copyEntry(entries.search), wakeUpRoutine: copyEntry(entries.wakeUpRoutine), quickPaste: copyEntry(entries.quickPaste) }
}

/** Whether the program could register ACCELERATOR now: a test registration, given back at once. */
async function canRegister(accelerator: string): Promise<boolean> {
  if (await isRegistered(accelerator)) return false
  try {
    await register(accelerator, () => undefined)
    await unregister(accelerator)
    return true
  } catch {
    return false
  }
}

async function unregisterIfHeld(accelerator: string): Promise<void> {
  if (await isRegistered(accelerator)) await unregister(accelerator)
}

export function createShortcutEditor(page: SettingsPageState, keys: KeyEvents = documentKeys) {
  const state = reactive<ShortcutEditorState>({
    kind: '',
    capturedKeys: [],
    shown: false,
    startAvailable: true,
    startHint: page.label('keyAvailableHint'),
    available: true,
    hint: page.label('keyAvailableHint'),
    captureIdle: true,
  })
  let pending: ReturnType<typeof setTimeout> | undefined
  // Counts openings and closings, so a test that outlives its dialog changes nothing.
  let editorSession = 0

  const setAvailability = (available: boolean, hint: string) => {
    state.available = available
    state.hint = hint
  }
  const availableHint = () => page.label('keyAvailableHint')
  const notAvailableHint = () => page.label('keyNotAvailableHint')
  const repeatHint = (other: ShortcutKey) => fillPlaceholders(page.label('keyRepeatHint'), { '{keys}': page.label(other) })
  const quickPasteHint = (failing: string[][]) =>
    fillPlaceholders(page.label('quickPasteKeyNotAvailableHint'), {
      '{keys}': failing.map((combination) => formatShortcutText(combination)).join(','),
    })

  function onKeyDown(event: KeyboardEvent): void {
    // The press is the combination, not an action of the dialog (Enter or Space on its buttons).
    if (event.key !== 'Escape') event.preventDefault()
    const press: KeyPress = {
      key: event.key,
      code: event.code,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
    }
    if (pending !== undefined) clearTimeout(pending)
    pending = setTimeout(() => {
      pending = undefined
      void captureShortcutKeys(press)
    }, CAPTURE_DEBOUNCE_MS)
  }

  async function openShortcutEditor(kind: ShortcutKey): Promise<void> {
    const session = ++editorSession
    state.kind = kind
    state.capturedKeys = [...page.editedShortcuts[kind].key]
    state.captureIdle = true
    state.shown = true
    let available = true
    let hint = availableHint()
    try {
      if (kind === 'wakeUpRoutine') {
        available = (await getWakeUpRoutineKeyAvailable()) !== false
        hint = available ? availableHint() : notAvailableHint()
      } else if (kind === 'quickPaste') {
        const records = await Promise.all(QUICK_PASTE_DIGITS.map((n) => getQuickPasteKeyAvailable(n)))
        const modifiers = page.editedShortcuts.quickPaste.key
        const failing = QUICK_PASTE_DIGITS.filter((_, i) => records[i] === false).map((n) => [...modifiers, String(n)])
        available = failing.length === 0
        hint = available ? availableHint() : quickPasteHint(failing)
      }
    } catch (e) {
      // Without the records the stored combination counts as available, as when they are missing.
      logError('读取快捷键可用状态失败:' + errorText(e))
    }
    if (session !== editorSession) return
    if (kind === 'quickPaste') state.capturedKeys = [...state.capturedKeys, QUICK_PASTE_MARKER]
    state.startAvailable = available
    state.startHint = hint
    setAvailability(available, hint)
    keys.remove(onKeyDown)
    keys.add(onKeyDown)
  }

  function closeShortcutEditor(): void {
    editorSession++
    keys.remove(onKeyDown)
    if (pending !== undefined) clearTimeout(pending)
    pending = undefined
    state.kind = ''
    state.capturedKeys = []
    state.shown = false
    state.captureIdle = true
  }

  interface Outcome {
    available: boolean
    hint: string
  }
  const starting = (): Outcome => ({ available: state.startAvailable, hint: state.startHint })
  const outcome = (available: boolean): Outcome => ({ available, hint: available ? availableHint() : notAvailableHint() })

  async function checkShortcutAvailable(captured: string[]): Promise<Outcome> {
    if (sameKeys(captured, page.editedShortcuts.wakeUpRoutine.key)) return starting()
    return outcome(!takesTypingKey(captured, 'wakeUpRoutine') && (await canRegister(toAccelerator(captured))))
  }

  async function checkQuickPasteAvailable(captured: string[]): Promise<Outcome> {
    if (sameKeys(captured, page.editedShortcuts.quickPaste.key)) return starting()
    if (takesTypingKey(captured, 'quickPaste')) return outcome(false)
    const failing: string[][] = []
    for (const n of QUICK_PASTE_DIGITS) {
      const combination = [...captured, String(n)]
      if (!(await canRegister(toAccelerator(combination)))) failing.push(combination)
    }
    return failing.length === 0 ? outcome(true) : { available: false, hint: quickPasteHint(failing) }
  }

  async function check(kind: ShortcutKey, captured: string[]): Promise<Outcome> {
    if (kind === 'wakeUpRoutine') {
      if (sameKeys(captured, page.editedShortcuts.search.key)) return { available: false, hint: repeatHint('search') }
      return checkShortcutAvailable(captured)
    }
    if (kind === 'quickPaste') return checkQuickPasteAvailable(captured)
    if (sameKeys(captured, page.editedShortcuts.wakeUpRoutine.key)) return { available: false, hint: repeatHint('wakeUpRoutine') }
    return outcome(true)
  }

  async function captureShortcutKeys(press: KeyPress): Promise<void> {
    const kind = state.kind
    if (!state.captureIdle || kind === '') return
    const session = editorSession
    state.captureIdle = false
    const captured = capturedKeys(press, kind)
    state.capturedKeys = captured
    let result: Outcome
    try {
      result = await check(kind, captured)
    } catch (e) {
      logError('检查快捷键出错:' + errorText(e))
      result = outcome(false)
    }
    // The dialog may have closed (or opened anew) while the tests ran.
    if (session !== editorSession) return
    if (kind === 'quickPaste') state.capturedKeys = [...captured, QUICK_PASTE_MARKER]
    setAvailability(result.available, result.hint)
    state.captureIdle = true
  }

  /** The confirm button is usable: a key is captured, it is available, and no save runs. */
  function canConfirm(): boolean {
    return withoutMarker(state.capturedKeys).length > 0 && state.available && !page.isSavingSettings.value
  }

  async function saveShortcut(): Promise<void> {
    const kind = state.kind
    if (kind === '' || !canConfirm()) return
    page.isSavingSettings.value = true
    try {
      const key = withoutMarker(state.capturedKeys)
      page.editedShortcuts[kind].key = key
      const entry = copyEntry(page.editedShortcuts[kind])
      if (kind === 'wakeUpRoutine') {
        await setWakeUpRoutineShortcut(entry)
        logInfo('唤醒程序快捷键已修改，重新注册')
        await unregisterIfHeld(toAccelerator(page.savedShortcuts.wakeUpRoutine.key))
        await emit(UPDATE_OPEN_WINDOW_KEY, { keys: plainEntries(page.editedShortcuts) })
      } else if (kind === 'search') {
        await setSearchShortcut(entry)
      } else {
        await setQuickPasteShortcut(entry)
        logInfo('快速粘贴快捷键已修改，重新注册')
        for (const n of QUICK_PASTE_DIGITS) await unregisterIfHeld(toAccelerator([...page.savedShortcuts.quickPaste.key, String(n)]))
        await emit(UPDATE_QUICK_PASTE_KEY, { keys: plainEntries(page.editedShortcuts) })
      }
      page.savedShortcuts[kind].key = [...key]
      closeShortcutEditor()
    } catch (e) {
      logError('修改快捷键设置出错:' + errorText(e))
      page.message.error(page.label('saveFailedMsg'))
    } finally {
      page.isSavingSettings.value = false
    }
  }

  return { state, openShortcutEditor, closeShortcutEditor, captureShortcutKeys, canConfirm, saveShortcut }
}

export type ShortcutEditor = ReturnType<typeof createShortcutEditor>
