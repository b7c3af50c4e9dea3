import { getSearchShortcut } from '@/services/shortcuts'
import { searchBoxVisible, toggleSearch } from './state'

// The page's own search shortcut (not a global one): it toggles the simple search box, and Escape
// closes an open box. Repeats of the shortcut closer than this are one press; other keys, and the
// modifier going down before the shortcut's key, never count, so Ctrl+F typed fast still works.
export const SEARCH_KEY_DEBOUNCE_MS = 100

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'AltGraph', 'Shift', 'Meta', 'OS', 'Super', 'Hyper'])

let lastAccepted = 0

export function resetSearchShortcutDebounce(): void {
  lastAccepted = 0
}

function matchesShortcut(event: KeyboardEvent, keys: string[] | undefined): boolean {
  if (!keys?.length) return false
  const main = keys[keys.length - 1]
  const wants = (modifier: string) => keys.includes(modifier)
  return (
    event.key.toLowerCase() === main.toLowerCase() &&
    event.ctrlKey === wants('ctrl') &&
    event.altKey === wants('alt') &&
    event.shiftKey === wants('shift') &&
    event.metaKey === wants('meta')
  )
}

/** The document's key-down handler. It never stops the key's default action. */
export async function handleSearchShortcutKey(event: KeyboardEvent): Promise<void> {
  if (MODIFIER_KEYS.has(event.key)) return
  const { key: keys } = await getSearchShortcut()
  const closes = searchBoxVisible.value && event.key === 'Escape'
  if (!closes && !matchesShortcut(event, keys)) return
  if (event.timeStamp - lastAccepted < SEARCH_KEY_DEBOUNCE_MS) return
  lastAccepted = event.timeStamp
  await toggleSearch()
}
