import { computed, type ComputedRef } from 'vue'
import type { SettingsPageState } from './settingsPageState'

export interface SelectOption {
  value: string
  label: string
}

/** A select's options from [value, label key] pairs; the labels follow the window's language. */
export function labelledOptions(page: SettingsPageState, pairs: readonly (readonly [string, string])[]): ComputedRef<SelectOption[]> {
  return computed(() => pairs.map(([value, labelKey]) => ({ value, label: page.label(labelKey) })))
}
