import type { LabelSection } from '@/services/locale'
import { CUSTOM_THEME_ID, type Theme, type ThemeColors } from '@/services/theme'

// The theme blocks: each drawn from its own theme's colours, never the applied one, so the custom
// block shows the custom theme as soon as its entry is replaced.

export interface ThemeBlock {
  id: string
  custom: boolean
  selected: boolean
  /** The block's colours as CSS variables for the section's style sheet. */
  style: Record<string, string>
}

/** The blocks in the list's order with the custom theme last. */
export function themeBlocks(themes: readonly Theme[], currentThemeId: string): ThemeBlock[] {
  const ordered = [
    ...themes.filter((theme) => theme.id !== CUSTOM_THEME_ID),
    ...themes.filter((theme) => theme.id === CUSTOM_THEME_ID),
  ]
  return ordered.map((theme) => {
    // A custom file may lack groups; their parts of the block stay unpainted.
    const { universal, titleBar, button }: Partial<ThemeColors> = theme.colors ?? {}
    return {
      id: theme.id,
      custom: theme.id === CUSTOM_THEME_ID,
      selected: theme.id === currentThemeId,
      style: {
        '--block-background': universal?.background ?? '',
        '--block-primary': universal?.primary ?? '',
        '--block-secondary': universal?.secondary ?? '',
        '--block-text': universal?.text ?? '',
        '--block-title': titleBar?.backgroundColor ?? '',
        '--block-button': button?.primary?.backgroundColor ?? '',
      },
    }
  })
}

/** The display name of a built-in theme: its entry in the section's `colors` group. */
export function themeName(labels: LabelSection, id: string): string {
  const names = labels.colors
  const name = names && typeof names === 'object' ? names[id] : undefined
  return typeof name === 'string' ? name : ''
}
