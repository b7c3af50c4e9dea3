import { CUSTOM_THEME_DEFAULT, isColorText, isJsonObject, type JsonObject, type ThemeColors } from '@/services/theme'
import { copyColors } from './editorColors'

// An imported theme file is checked whole before anything changes: the theme runtime of every window
// expects a colour text at every known place. Members we do not know are carried along as they are.

/** Larger files are no theme; reading them would only hold the window up. */
export const MAX_THEME_FILE_BYTES = 1024 * 1024

const KNOWN = CUSTOM_THEME_DEFAULT.colors as unknown as JsonObject

function check(file: unknown, shape: JsonObject, path: string): void {
  if (!isJsonObject(file)) throw new Error(path ? `${path} is not an object` : 'the file does not hold a JSON object')
  for (const [key, value] of Object.entries(file)) {
    const known = shape[key]
    const where = path ? `${path}.${key}` : key
    if (typeof known === 'string') {
      if (!isColorText(value)) throw new Error(`${where} is not a colour`)
    } else if (isJsonObject(known)) {
      check(value, known, where)
    }
  }
}

/** The file's colours, checked; throws with the reason when the text is no theme file. */
export function parseThemeFile(text: string): JsonObject {
  const parsed: unknown = JSON.parse(text)
  check(parsed, KNOWN, '')
  return parsed as JsonObject
}

function overlay(target: JsonObject, file: JsonObject, shape: JsonObject): void {
  for (const [key, value] of Object.entries(file)) {
    const known = shape[key]
    if (isJsonObject(known) && isJsonObject(target[key])) overlay(target[key] as JsonObject, value as JsonObject, known)
    else target[key] = copyColors(value)
  }
}

/** A group of the file replaces the edited one; a colour it lacks keeps the edited colour. */
export function overlayThemeFile(colors: ThemeColors, file: JsonObject): void {
  overlay(colors as unknown as JsonObject, file, KNOWN)
}
