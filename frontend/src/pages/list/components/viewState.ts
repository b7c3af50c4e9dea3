import { computed, ref } from 'vue'
import { currentLanguage, type LabelSection } from '@/services/locale'
import { animationSettings, themeColors } from '@/services/theme'

/** The clear-data dialog is shown; the menu's clear entry and the footer's clear icon open it. */
export const clearDataDialogVisible = ref(false)

/** The list section of the window's texts; empty until it has loaded. */
export const listLabels = computed<LabelSection>(() => currentLanguage.value.pages.list ?? {})

/** A text of the list section by its dotted key ("contextMenu.copy"); the empty text when missing. */
export function listLabel(key: string): string {
  let value: unknown = listLabels.value
  for (const part of key.split('.')) value = (value as LabelSection | undefined)?.[part]
  return typeof value === 'string' ? value : ''
}

/** The applied theme's universal colours, for props of the component kit that take no CSS variable. */
export const universalColors = computed(() => themeColors.value.universal)

/**
 * Seconds for an animation that runs only while animations are on; undefined while they are off.
 * A stored duration of 0 falls back to FALLBACK.
 */
export function motionSeconds(fallback = 0.3): number | undefined {
  if (!animationSettings.enabled) return undefined
  return animationSettings.duration ? animationSettings.duration / 1000 : fallback
}
