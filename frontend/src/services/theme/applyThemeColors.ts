import { fadeColor } from '@/utils/color'

/**
 * Writes a colour group into CSS variables on the document's root: "--theme-" and the path of
 * group names and key joined with "-" (--theme-titleBar-backgroundColor). The hint and text
 * colours also give the scrollbar thumbs their faded colours. Variables are only ever set, so a
 * group missing from the colours leaves its variables as they were.
 */
export function applyThemeColors(colors: object, prefix = ''): void {
  const style = document.documentElement.style
  for (const [key, value] of Object.entries(colors)) {
    const path = prefix ? `${prefix}-${key}` : key
    if (typeof value === 'string') {
      style.setProperty(`--theme-${path}`, value)
      if (key === 'textHint') style.setProperty('--theme-scrollbar', fadeColor(value) ?? value)
      if (key === 'text') style.setProperty('--theme-scrollbar-hover', fadeColor(value) ?? value)
    } else if (value !== null && typeof value === 'object') {
      applyThemeColors(value, path)
    }
  }
}
