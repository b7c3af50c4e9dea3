import { parseColor } from '@/utils/color'
import { CUSTOM_THEME_DEFAULT } from './themes'
import type { Theme, ThemeColors } from './themeTypes'

// customTheme.json may be older than this program, edited by hand or cut short. Whatever reaches the
// theme runtime is made whole from the default record, and members we do not know are kept as they
// are, so a newer program's additions survive a round trip.

export type JsonObject = Record<string, unknown>

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** Whether VALUE is a colour text that the colour functions can read. */
export function isColorText(value: unknown): value is string {
  if (typeof value !== 'string') return false
  try {
    parseColor(value)
    return true
  } catch {
    return false
  }
}

/**
 * DEFAULTS with every readable colour of STORED in its place: known members in the defaults' order,
 * then the members DEFAULTS does not know, unchanged.
 */
function completeGroup(defaults: JsonObject, stored: unknown): JsonObject {
  const given = isJsonObject(stored) ? stored : {}
  const result: JsonObject = {}
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = given[key]
    if (typeof fallback === 'string') result[key] = isColorText(value) ? value : fallback
    else result[key] = completeGroup(fallback as JsonObject, value)
  }
  for (const [key, value] of Object.entries(given)) if (!(key in defaults)) result[key] = value
  return result
}

/** Every group and colour of the custom default that STORED lacks or holds unreadable, filled in. */
export function completeThemeColors(stored: unknown): ThemeColors {
  return completeGroup(CUSTOM_THEME_DEFAULT.colors as unknown as JsonObject, stored) as unknown as ThemeColors
}

/**
 * The whole custom record from a stored one. The id stays "custom" whatever the file says: windows
 * find the custom entry of their theme list by it, and another id would replace a built-in theme.
 */
export function completeCustomTheme(stored: JsonObject): Theme {
  const { id: _id, name, colors, ...unknown } = stored
  return {
    id: CUSTOM_THEME_DEFAULT.id,
    name: typeof name === 'string' ? name : CUSTOM_THEME_DEFAULT.name,
    colors: completeThemeColors(colors),
    ...unknown,
  }
}

/** The stored text as a JSON object; throws when it is not JSON or not an object. */
export function parseThemeRecord(text: string): JsonObject {
  const parsed: unknown = JSON.parse(text)
  if (!isJsonObject(parsed)) throw new Error('customTheme.json does not hold a JSON object')
  return parsed
}
