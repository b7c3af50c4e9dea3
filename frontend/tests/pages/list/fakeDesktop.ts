import type { FakeTransport } from '../../support/fakeTransport'

// The desktop as the list window's host commands see it: one window, its monitors and cursor,
// global shortcuts (some held by other programs) and notifications.

export interface DesktopOptions {
  /** Accelerators another program holds. */
  taken?: string[]
  visible?: boolean
  focused?: boolean
  cursor?: { x: number; y: number }
  windowSize?: { width: number; height: number }
  monitors?: { position: { x: number; y: number }; size: { width: number; height: number } }[]
}

export function fakeDesktop(transport: FakeTransport, options: DesktopOptions = {}) {
  const desktop = {
    registered: new Set<string>(),
    taken: new Set(options.taken ?? []),
    notifications: [] as { title: string; body?: string }[],
    visible: options.visible ?? false,
    focused: options.focused ?? false,
    position: { x: -1000, y: -1000 },
    cursor: options.cursor ?? { x: 100, y: 100 },
    windowSize: options.windowSize ?? { width: 350, height: 550 },
    monitors: (options.monitors ?? [{ position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } }]).map((m) => ({
      name: null,
      scaleFactor: 1,
      ...m,
    })),
    /** Window commands in the order they came, with their arguments. */
    windowCalls: [] as { cmd: string; args: Record<string, unknown> }[],
  }
  const windowCommand = (name: string, answer: (args: Record<string, unknown>) => unknown = () => null) =>
    transport.on(`plugin:window|${name}`, (args) => {
      desktop.windowCalls.push({ cmd: name, args })
      return answer(args)
    })
  transport
    .on('plugin:global-shortcut|register', ({ shortcuts }) => {
      for (const shortcut of shortcuts as string[]) {
        if (desktop.taken.has(shortcut) || desktop.registered.has(shortcut)) throw `${shortcut} is already registered`
      }
      for (const shortcut of shortcuts as string[]) desktop.registered.add(shortcut)
      return null
    })
    .on('plugin:global-shortcut|unregister', ({ shortcuts }) => {
      for (const shortcut of shortcuts as string[]) desktop.registered.delete(shortcut)
      return null
    })
    .on('plugin:global-shortcut|is_registered', ({ shortcut }) => desktop.registered.has(String(shortcut)))
    .on('plugin:notification|is_permission_granted', () => true)
    .on('plugin:notification|notify', ({ options }) => {
      desktop.notifications.push(options as { title: string; body?: string })
      return null
    })
    .on('plugin:window|cursor_position', () => desktop.cursor)
    .on('plugin:window|available_monitors', () => desktop.monitors)
    .on('plugin:window|current_monitor', () => desktop.monitors[0] ?? null)
    .on('is_listening', () => true)
    .on('deliver_clipboard_changes', () => 0)
    // No release newer than the running one.
    .on('plugin:updater|check', () => null)
    .on('hide_win_msg', () => null)
  windowCommand('is_visible', () => desktop.visible)
  windowCommand('is_focused', () => desktop.focused)
  windowCommand('outer_size', () => desktop.windowSize)
  windowCommand('set_position', ({ x, y }) => void (desktop.position = { x: Number(x), y: Number(y) }))
  windowCommand('show', () => void (desktop.visible = true))
  windowCommand('hide', () => void (desktop.visible = false))
  windowCommand('set_focus', () => void (desktop.focused = true))
  windowCommand('set_size')
  windowCommand('set_skip_taskbar')
  windowCommand('set_always_on_top')
  return desktop
}

/** Presses (and lets go of) a global shortcut, as the host reports it to the registering window. */
export function press(transport: FakeTransport, shortcut: string): void {
  for (const state of ['Pressed', 'Released']) {
    transport.deliver({ event: 'global-shortcut://event', windowLabel: '', payload: { shortcut, id: 1, state } })
  }
}
