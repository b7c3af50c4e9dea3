import { fadeColor } from '@/utils/color'

export interface ColorVariableOptions {
  /** The start of every variable name, "--theme-" or "--preview-". */
  variablePrefix: string
  /** An empty colour text leaves its variable as it was. */
  skipEmpty?: boolean
}

/**
 * Writes a colour record into CSS variables on the document's root: the prefix and the path of
 * group names and key joined with "-" (--theme-titleBar-backgroundColor). The hint and text colours
 * also give the scrollbar thumbs their faded colours. Variables are only ever set, so a group
 * missing from the colours leaves its variables as they were.
 */
export function writeColorVariables(colors: object, options: ColorVariableOptions, path = ''): void {
  const style = document.documentElement.style
  const { variablePrefix, skipEmpty } = options
  for (const [key, value] of Object.entries(colors)) {
    const name = path ? `${path}-${key}` : key
    if (typeof value === 'string') {
      if (skipEmpty && value === '') continue
      style.setProperty(`${variablePrefix}${name}`, value)
      if (key === 'textHint') style.setProperty(`${variablePrefix}scrollbar`, fadeColor(value) ?? value)
      if (key === 'text') style.setProperty(`${variablePrefix}scrollbar-hover`, fadeColor(value) ?? value)
    } else if (value !== null && typeof value === 'object') {
      writeColorVariables(value, options, name)
    }
  }
}

/** The applied theme's variables, "--theme-" and the colour's path. */
export function applyThemeColors(colors: object, prefix = ''): void {
  writeColorVariables(colors, { variablePrefix: '--theme-' }, prefix)
}
