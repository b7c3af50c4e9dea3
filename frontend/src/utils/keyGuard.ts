// Keys that would open the web view's find bar or reload the page. The guard sits on the document,
// so the pages' own document handlers (the list's search shortcut) still see these keys.

type Modifier = 'ctrl' | 'meta' | 'alt' | 'shift'

interface GuardedKey {
  key: string
  /** Any one of these sets must be held in full; an empty list means none is needed. */
  held: Modifier[][]
  /** None of these may be held. */
  notHeld: Modifier[]
}

const GUARDED_KEYS: GuardedKey[] = [
  { key: 'f', held: [['ctrl'], ['meta']], notHeld: ['alt', 'shift'] },
  { key: 'f5', held: [], notHeld: ['ctrl', 'meta', 'alt', 'shift'] },
  { key: 'r', held: [['ctrl'], ['meta']], notHeld: ['alt', 'shift'] },
  { key: 'r', held: [['ctrl', 'shift'], ['meta', 'shift']], notHeld: ['alt'] },
]

type KeyState = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>

function isHeld(event: KeyState, modifier: Modifier): boolean {
  return event[`${modifier}Key`]
}

/** Whether the guard swallows this key press. */
export function isGuardedKey(event: KeyState): boolean {
  const key = (event.key ?? '').toLowerCase()
  return GUARDED_KEYS.some(
    (row) =>
      row.key === key &&
      (row.held.length === 0 || row.held.some((set) => set.every((modifier) => isHeld(event, modifier)))) &&
      !row.notHeld.some((modifier) => isHeld(event, modifier)),
  )
}

/** The document's key-down handler. */
export function keyGuard(event: KeyboardEvent): void {
  if (!isGuardedKey(event)) return
  event.preventDefault()
  event.stopPropagation()
}
