import { CUSTOM_THEME_DEFAULT, type ThemeColors } from '@/services/theme'

/** A deep copy of a colour record that shares nothing with it, reactive proxies included. */
export function copyColors<T>(colors: T): T {
  return JSON.parse(JSON.stringify(colors)) as T
}

/**
 * What the editor shows before the custom theme has been read, or when it cannot be: the custom
 * default with a lighter primary button and select.
 */
export function editorStartColors(): ThemeColors {
  const colors = copyColors(CUSTOM_THEME_DEFAULT.colors)
  colors.universal.delete = 'rgb(178, 20, 20)'
  colors.button.primary = {
    backgroundColor: 'rgb(255,255,255)',
    disabledBackgroundColor: 'rgb(245,245,245)',
    hoverBackgroundColor: 'rgb(255,255,255)',
    textColor: 'rgb(51,51,51)',
    disabledTextColor: 'rgba(51,51,51,0.6)',
    hoverTextColor: 'rgb(51,51,51)',
  }
  colors.select.options = {
    optionColorPending: 'rgb(255,255,255)',
    optionColorActive: 'rgb(255,255,255)',
    optionColorActivePending: 'rgb(255,255,255)',
  }
  colors.customCard = { background: 'rgb(244,244,244)', backgroundHover: 'rgb(232,232,232)' }
  return colors
}

/** Each top-level group of SOURCE replaces TARGET's group whole, as a copy. */
export function layColorsOver(target: ThemeColors, source: object): void {
  const groups = target as unknown as Record<string, unknown>
  for (const [group, value] of Object.entries(source)) groups[group] = copyColors(value)
}
