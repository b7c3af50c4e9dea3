import { getSearchShortcut } from '@/services/shortcuts'
import { searchBoxVisible, toggleSearch } from './state'

// The page's own search shortcut (not a global one): it toggles the simple search box, and Escape
// closes an open box. Key repeats closer than this are one press.
export const SEARCH_KEY_DEBOUNCE_MS = 100

let lastAccepted = 0

export function resetSearchShortcutDebounce(): void {
  lastAccepted = 0
}

/** The document's key-down handler. It never stops the key's default action. */
export async function handleSearchShortcutKey(event: KeyboardEvent): Promise<void> {
  if (event.timeStamp - lastAccepted < SEARCH_KEY_DEBOUNCE_MS) return
  lastAccepted = event.timeStamp
  const { key: keys } = await getSearchShortcut()
  if (searchBoxVisible.value && event.key === 'Escape') {
    await toggleSearch()
    return
  }
  if (!keys?.length) return
  const main = keys[keys.length - 1]
  const wants = (modifier: string) => keys.includes(modifier)
  if (
    event.key.toLowerCase() === main.toLowerCase() &&
    event.ctrlKey === wants('ctrl') &&
    event.altKey === wants('alt') &&
    event.shiftKey === wants('shift') &&
    event.metaKey === wants('meta')
  ) {
    await toggleSearch()
  }
}
