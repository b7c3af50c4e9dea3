import { deriveButtonColors, type ButtonColors, type ThemeColors } from '@/services/theme'

// Three colours drive others: a new primary, secondary or delete colour gives its button kind all
// six colours, and the first two also colour the select's options.

export type SourceColor = 'primary' | 'secondary' | 'delete'

export const SOURCE_COLORS: readonly SourceColor[] = ['primary', 'secondary', 'delete']

const BUTTON_KIND: Record<SourceColor, keyof ThemeColors['button']> = {
  primary: 'primary',
  secondary: 'normal',
  delete: 'error',
}

/** Sets the colours that SOURCE's new VALUE derives; the others stay as they are. */
export function deriveFromSource(colors: ThemeColors, source: SourceColor, value: string): void {
  const derived = deriveButtonColors(value)
  const button: ButtonColors = {
    backgroundColor: value,
    disabledBackgroundColor: derived.disabledBgColor,
    hoverBackgroundColor: derived.hoverBgColor,
    textColor: derived.textColor,
    disabledTextColor: derived.disabledTextColor,
    hoverTextColor: derived.hoverTextColor,
  }
  Object.assign(colors.button[BUTTON_KIND[source]], button)
  if (source === 'primary') {
    colors.select.options.optionColorActive = value
    colors.select.options.optionColorActivePending = derived.hoverBgColor
  } else if (source === 'secondary') {
    colors.select.options.optionColorPending = value
  }
}
