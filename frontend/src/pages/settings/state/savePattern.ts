import { emit } from '@/host/event'
import type { SettingKey, SettingsValues } from '@/services/settings/settingsTable'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import type { SettingsPageState } from './settingsPageState'

// How every control of the settings window saves: mark the page busy, store, announce, commit; on a
// failure say so and show the committed value again. What a setter stored before a failure stays.

export interface SaveRun {
  /** Logged at level Error, followed directly by the error's text. */
  failureLog: string
  /** The keys whose edited values go back to the committed ones after a failure. */
  keys: readonly SettingKey[]
  steps: () => Promise<void>
}

/** Runs one save; answers whether every step succeeded. */
export async function runSave(page: SettingsPageState, run: SaveRun): Promise<boolean> {
  page.isSavingSettings.value = true
  try {
    await run.steps()
    return true
  } catch (e) {
    logError(run.failureLog + errorText(e))
    page.message.error(page.label('saveFailedMsg'))
    for (const key of run.keys) restoreEdited(page, key)
    return false
  } finally {
    page.isSavingSettings.value = false
  }
}

/** Makes VALUE the committed and the shown value of KEY. */
export function commitSetting<K extends SettingKey>(page: SettingsPageState, key: K, value: SettingsValues[K]): void {
  page.savedSettings[key] = value
  page.editedSettings[key] = value
}

/** Shows the committed value of KEY again. */
export function restoreEdited<K extends SettingKey>(page: SettingsPageState, key: K): void {
  page.editedSettings[key] = page.savedSettings[key]
}

export interface SettingSave<K extends SettingKey> {
  key: K
  value: SettingsValues[K]
  /** The key's setter, which stores the value and logs the change. */
  store: (value: SettingsValues[K]) => Promise<unknown>
  /** The key's event to every window, where it has one. */
  event?: { name: string; payload: unknown }
  /** Commit before sending the event; by default the event goes first. */
  commitFirst?: boolean
  failureLog: string
}

/** The save of a control bound to one key. */
export function saveSetting<K extends SettingKey>(page: SettingsPageState, save: SettingSave<K>): Promise<boolean> {
  const announce = async () => {
    if (save.event) await emit(save.event.name, save.event.payload)
  }
  return runSave(page, {
    failureLog: save.failureLog,
    keys: [save.key],
    steps: async () => {
      await save.store(save.value)
      if (save.commitFirst) {
        commitSetting(page, save.key, save.value)
        await announce()
      } else {
        await announce()
        commitSetting(page, save.key, save.value)
      }
    },
  })
}

/** Reads KEY through its getter into both copies, as a section does when it is shown. */
export async function readSetting<K extends SettingKey>(
  page: SettingsPageState,
  key: K,
  getter: () => Promise<SettingsValues[K]>,
): Promise<void> {
  commitSetting(page, key, await getter())
}
