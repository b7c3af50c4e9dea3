import type { ShortcutKey } from '@/services/shortcuts'

// A key press as the stored key list: modifiers first (ctrl, shift, alt, meta), then the main key
// by a name the global-shortcut service can read.

export type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>

/** The quick-paste combination stands for nine: its modifiers with each digit 1 to 9. */
export const QUICK_PASTE_MARKER = '[1-9]'

const MODIFIER_NAMES = new Set(['control', 'shift', 'alt', 'meta', 'dead'])

const NAMED_KEYS = new Set([
  'space', 'enter', 'tab', 'escape', 'backspace', 'delete', 'insert', 'home', 'end', 'pageup', 'pagedown',
  'arrowup', 'arrowdown', 'arrowleft', 'arrowright',
])

const PUNCTUATION_CODES: Readonly<Record<string, string>> = {
  Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\', Semicolon: ';',
  Quote: "'", Comma: ',', Period: '.', Slash: '/', Backquote: '`', Space: 'space',
}

const FUNCTION_KEY = /^f([1-9]|1\d|2[0-4])$/

/** The unshifted key at the press's physical place on a US keyboard, when it has one. */
function physicalKey(code: string): string | undefined {
  const letter = /^Key([A-Z])$/.exec(code)
  if (letter) return letter[1].toLowerCase()
  const digit = /^(?:Digit|Numpad)(\d)$/.exec(code)
  if (digit) return digit[1]
  return PUNCTUATION_CODES[code]
}

/**
 * The main key's name, or nothing for a modifier on its own. Letters and digits keep the layout's
 * reading; a key whose reading the shortcut service cannot take (Shift+1 gives "!", a letter of
 * another script) is named by its physical key, so Shift+1 stays Shift+1.
 */
export function mainKeyName(press: KeyPress): string | undefined {
  const name = (press.key ?? '').toLowerCase()
  if (MODIFIER_NAMES.has(name)) return undefined
  if (name === ' ') return 'space'
  if (/^[a-z0-9]$/.test(name) || NAMED_KEYS.has(name) || FUNCTION_KEY.test(name)) return name
  const printable = name.length === 1 && name >= '!' && name <= '~'
  if (printable && !press.shiftKey) return name
  return physicalKey(press.code ?? '') ?? name
}

/** The combination a press gives for KIND; quick paste takes the modifiers only. */
export function capturedKeys(press: KeyPress, kind: ShortcutKey): string[] {
  const keys: string[] = []
  if (press.ctrlKey) keys.push('ctrl')
  if (press.shiftKey) keys.push('shift')
  if (press.altKey) keys.push('alt')
  if (press.metaKey) keys.push('meta')
  const main = mainKeyName(press)
  if (main !== undefined && kind !== 'quickPaste') keys.push(main)
  return keys
}

export function sameKeys(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((key, i) => key === b[i])
}

/**
 * Whether a global combination would take a key that is typed (a letter, a digit, Space, Enter...)
 * from every program: without Ctrl, Alt or Super it would. A function key alone is fine. KEYS of
 * quick paste are its modifiers; the digits are implied.
 */
export function takesTypingKey(keys: readonly string[], kind: 'wakeUpRoutine' | 'quickPaste'): boolean {
  if (keys.some((key) => key === 'ctrl' || key === 'alt' || key === 'meta')) return false
  if (kind === 'quickPaste') return true
  const main = keys.find((key) => key !== 'shift')
  return main === undefined || !FUNCTION_KEY.test(main)
}

/** The keys without the quick-paste marker. */
export function withoutMarker(keys: readonly string[]): string[] {
  return keys.filter((key) => key !== QUICK_PASTE_MARKER)
}
