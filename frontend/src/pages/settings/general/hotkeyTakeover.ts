import { emit } from '@/host/event'
import { isRegistered, unregister } from '@/host/globalShortcut'
import { backupClipboardRegedit, recoverClipboardRegedit, validClipboardBackupRegedit, validClipboardRegedit } from '@/host/registry'
import { restartComputer } from '@/host/systemCommands'
import { setReplaceGlobalHotkey } from '@/services/settings'
import { getWakeUpRoutineShortcut, setWakeUpRoutineShortcut, toAccelerator } from '@/services/shortcuts'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { commitSetting, restoreEdited, runSave } from '../state/savePattern'
import type { SettingsPageState, ShortcutEntries } from '../state/settingsPageState'
import { WIN_V_KEYS } from './systemClipboardStatus'

// The takeover of the system clipboard shortcut: on, the system clipboard key moves aside and Super+V
// wakes the program; off, the key comes back and Alt+C wakes it again.

export const UPDATE_OPEN_WINDOW_KEY = 'update-open-window-key'

/** The wake-up combination that switching the takeover off restores. */
export const DEFAULT_WAKE_KEYS: readonly string[] = ['alt', 'c']

export interface TakeoverView {
  /** Offers the restart after a registry move. */
  showRestartDialog(): void
}

function plainEntries(entries: ShortcutEntries): ShortcutEntries {
  return JSON.parse(JSON.stringify(entries)) as ShortcutEntries
}

/**
 * Makes KEYS the wake-up combination: frees the stored one (the page's copies may still hold the
 * defaults), stores the new one so it survives a restart, puts it in both page copies, and hands it
 * to the list window.
 */
async function applyWakeKeys(page: SettingsPageState, keys: readonly string[]): Promise<void> {
  const stored = await getWakeUpRoutineShortcut()
  try {
    const accelerator = toAccelerator(stored.key)
    if (await isRegistered(accelerator)) await unregister(accelerator)
  } catch (e) {
    logInfo('快捷键注销失败' + errorText(e))
  }
  await setWakeUpRoutineShortcut({ name: stored.name, key: [...keys] })
  page.editedShortcuts.wakeUpRoutine.key = [...keys]
  page.savedShortcuts.wakeUpRoutine.key = [...keys]
  await emit(UPDATE_OPEN_WINDOW_KEY, { keys: plainEntries(page.editedShortcuts) })
}

async function storeTakeover(page: SettingsPageState, on: boolean): Promise<void> {
  await setReplaceGlobalHotkey(on)
  commitSetting(page, 'replaceGlobalHotkey', on)
}

/** The switch does not move: the message says why, and nothing is stored or sent. */
function stop(page: SettingsPageState, labelKey: string): void {
  page.message.error(page.label(labelKey))
  restoreEdited(page, 'replaceGlobalHotkey')
}

async function switchOn(page: SettingsPageState, view: TakeoverView): Promise<void> {
  const keyPresent = await validClipboardRegedit()
  if (keyPresent && !(await backupClipboardRegedit())) return stop(page, 'enableReplaceGlobalHotkeyFailedMsg')
  logInfo('唤醒程序快捷键已修改，重新注册')
  await applyWakeKeys(page, WIN_V_KEYS)
  if (keyPresent) view.showRestartDialog()
  await storeTakeover(page, true)
}

async function switchOff(page: SettingsPageState, view: TakeoverView): Promise<void> {
  logInfo('唤醒程序快捷键已修改，重新注册')
  const backup = await validClipboardBackupRegedit()
  if (backup && !(await recoverClipboardRegedit())) return stop(page, 'disableReplaceGlobalHotkeyFailedMsg')
  await applyWakeKeys(page, DEFAULT_WAKE_KEYS)
  if (backup) view.showRestartDialog()
  await storeTakeover(page, false)
}

/** The takeover switch. Other failures show the save failure and the committed position. */
export async function replaceSystemClipboardHotkey(page: SettingsPageState, on: boolean, view: TakeoverView): Promise<void> {
  await runSave(page, {
    failureLog: '',
    keys: ['replaceGlobalHotkey'],
    steps: () => (on ? switchOn(page, view) : switchOff(page, view)),
  })
}

/** The restart dialog's confirmation: a restart the system refuses is said in the message bar. */
export async function confirmRestart(page: SettingsPageState, hideRestartDialog: () => void): Promise<void> {
  hideRestartDialog()
  try {
    await restartComputer()
  } catch (e) {
    logError(errorText(e))
    page.message.error(errorText(e))
  }
}
