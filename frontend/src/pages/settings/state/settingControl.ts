import type { SettingKey, SettingsValues } from '@/services/settings/settingsTable'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { saveSetting } from './savePattern'
import type { SettingsPageState } from './settingsPageState'

// A section's controls bound to one key each, described as data: when a control saves, its
// setter, its event and its failure text. Saving goes through the one save pattern.

export interface SettingControl<K extends SettingKey> {
  /** The key's setter, which stores the value and logs the change. */
  store: (value: SettingsValues[K]) => Promise<unknown>
  failureLog: string
  /** Saves only a value other than the saved one; otherwise every change saves. */
  onlyWhenChanged?: boolean
  /** The event to every window, made from the edited values once the new value is in them. */
  event?: (edited: Readonly<SettingsValues>) => { name: string; payload: unknown }
  /** Commit before sending the event; by default the event goes first. */
  commitFirst?: boolean
}

export type SettingControls<K extends SettingKey> = { readonly [P in K]: SettingControl<P> }

/** A control hands over its new value. */
export async function saveControl<K extends SettingKey>(
  page: SettingsPageState,
  key: K,
  value: SettingsValues[K],
  control: SettingControl<K>,
): Promise<void> {
  page.editedSettings[key] = value
  if (control.onlyWhenChanged && value === page.savedSettings[key]) return
  await saveSetting(page, {
    key,
    value,
    store: control.store,
    event: control.event?.(page.editedSettings),
    commitFirst: control.commitFirst,
    failureLog: control.failureLog,
  })
}

/**
 * What a section does when it is shown: READ puts its keys into both copies, while the controls
 * take no input. A failure is logged with FAILURELOG and said in the message bar; answers whether
 * everything was read.
 */
export async function loadSection(page: SettingsPageState, failureLog: string, read: () => Promise<void>): Promise<boolean> {
  page.sectionReads.value++
  try {
    await read()
    return true
  } catch (e) {
    logError(failureLog + errorText(e))
    page.message.error(page.label('initFailedHint'))
    return false
  } finally {
    page.sectionReads.value--
  }
}
