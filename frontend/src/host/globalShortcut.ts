import { invoke } from './core'
import { listen, type Unlisten } from './event'

/** What a handler receives when its shortcut is pressed or let go. */
export interface ShortcutEvent {
  /** The accelerator as it was registered ("Ctrl+Alt+1"). */
  shortcut: string
  id: number
  state: 'Pressed' | 'Released'
}

export type ShortcutHandler = (event: ShortcutEvent) => void

/** The event the host sends to the registering window; see src/host/services/global_shortcut_service.h. */
export const SHORTCUT_EVENT = 'global-shortcut://event'

// Handlers of this window, by the accelerator text they were registered with.
const handlers = new Map<string, ShortcutHandler>()
let listening: Promise<Unlisten> | undefined

function ensureListening(): Promise<Unlisten> {
  listening ??= listen<ShortcutEvent>(SHORTCUT_EVENT, (event) => {
    handlers.get(event.payload.shortcut)?.(event.payload)
  }).catch((error) => {
    listening = undefined
    throw error
  })
  return listening
}

/**
 * Registers one accelerator or several ("Ctrl+Alt+1", "Super+V") for the whole system. Rejects
 * with the host's text when one is malformed, registered already or held by another program;
 * then none of the given accelerators is registered.
 */
export async function register(shortcuts: string | string[], handler: ShortcutHandler): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts]
  await ensureListening()
  // In place before the host answers: a press it kept for this window comes right after.
  const before = list.map((shortcut) => [shortcut, handlers.get(shortcut)] as const)
  for (const shortcut of list) handlers.set(shortcut, handler)
  try {
    await invoke('plugin:global-shortcut|register', { shortcuts: list })
  } catch (error) {
    for (const [shortcut, previous] of before) {
      if (previous) handlers.set(shortcut, previous)
      else handlers.delete(shortcut)
    }
    throw error
  }
}

/** Frees accelerators, whichever window registered them; unknown ones are passed over. */
export async function unregister(shortcuts: string | string[]): Promise<void> {
  const list = Array.isArray(shortcuts) ? shortcuts : [shortcuts]
  await invoke('plugin:global-shortcut|unregister', { shortcuts: list })
  for (const shortcut of list) handlers.delete(shortcut)
}

/** Whether this program (any of its windows) has the accelerator registered. */
export function isRegistered(shortcut: string): Promise<boolean> {
  return invoke<boolean>('plugin:global-shortcut|is_registered', { shortcut })
}
