import { holdToBounds, SETTING_DEFINITIONS, type SettingKey, type SettingsValues } from '@/services/settings/settingsTable'

// What a number field holds once it loses the focus: no empty and no out-of-range value ever
// reaches the store or an event.

/** The keys that hold numbers. */
export type NumberSettingKey = { [K in SettingKey]: SettingsValues[K] extends number ? K : never }[SettingKey]

export interface NumberBounds {
  min: number
  max: number
}

/** A key's bounds from the settings table; only bounded keys have number fields. */
export function boundsOf(key: SettingKey): NumberBounds {
  const bounds = SETTING_DEFINITIONS[key].bounds
  if (!bounds) throw new Error(`${key} has no bounds`)
  return bounds
}

/**
 * The value a field settles on: an emptied (or unreadable) field returns to the saved value, a
 * number is rounded to a whole one and kept inside the bounds.
 */
export function settleNumber(typed: number | null | undefined, bounds: NumberBounds, saved: number): number {
  if (typed === null || typed === undefined || !Number.isFinite(typed)) return saved
  return holdToBounds(typed, bounds)
}
