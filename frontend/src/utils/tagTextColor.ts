import { contrastTextColor } from './color'

/** The theme's text colour, for a tag whose colour cannot be read. */
export const THEME_TEXT_COLOR = 'var(--theme-universal-text)'

/**
 * The colour a tag's name is written in over the tag's own colour. Tags live in the shared
 * database, where another program may have written any text ("red", "transparent"); a colour the
 * reader does not know gives the theme's text colour instead of failing the whole view.
 */
export function tagTextColor(color: string | null | undefined): string {
  try {
    return contrastTextColor(color ?? undefined)
  } catch {
    return THEME_TEXT_COLOR
  }
}
