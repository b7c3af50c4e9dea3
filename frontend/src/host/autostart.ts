import { invoke } from './core'

/** Starts the program at login (an XDG autostart entry with the program's launch arguments). */
export function enable(): Promise<void> {
  return invoke<null>('plugin:autostart|enable').then(() => undefined)
}

export function disable(): Promise<void> {
  return invoke<null>('plugin:autostart|disable').then(() => undefined)
}

export function isEnabled(): Promise<boolean> {
  return invoke<boolean>('plugin:autostart|is_enabled')
}
