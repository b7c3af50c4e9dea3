import { platform } from '@/host/os'

// Key lists ["ctrl", "alt", "c"] as the user sees them and as the global-shortcut service takes them.

const MODIFIERS = ['ctrl', 'shift', 'alt', 'meta']

function hostPlatform(): string {
  try {
    return platform()
  } catch {
    return 'linux'
  }
}

/** The meta key's name on a platform: ⌘ on macOS, Win on Windows, Super on Linux desktops. */
export function metaKeyName(os: string): string {
  if (os === 'macos') return '⌘'
  if (os === 'windows') return 'Win'
  return 'Super'
}

function capitalised(name: string): string {
  return name.charAt(0).toUpperCase() + name.slice(1)
}

/** One key as shown: modifiers capitalised, the meta key by the platform's name, others upper case. */
export function formatKeyName(name: string, os: string = hostPlatform()): string {
  const lower = name.toLowerCase()
  if (!MODIFIERS.includes(lower)) return name.toUpperCase()
  return lower === 'meta' ? metaKeyName(os) : capitalised(name)
}

/** The text shown to the user, e.g. Ctrl+SPACE. */
export function formatShortcutText(keys: readonly string[], os: string = hostPlatform()): string {
  return keys.map((key) => formatKeyName(key, os)).join('+')
}

/** The accelerator the global-shortcut service registers: the meta key is "Super" everywhere. */
export function toAccelerator(keys: readonly string[]): string {
  return keys.map((key) => (key.toLowerCase() === 'meta' ? 'Super' : formatKeyName(key))).join('+')
}
