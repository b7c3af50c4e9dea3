import { invoke } from './core'
import { listen, once as onceEvent, type EventHandler, type HostEvent, type Unlisten } from './event'
import { transport } from './transport'

/**
 * The program's windows, each known by its label.
 *
 * Wire format:
 *   plugin:webview|create_webview_window {options: {label, url, title, width, height, x, y, center,
 *     minWidth, minHeight, maxWidth, maxHeight, decorations, transparent, alwaysOnTop, skipTaskbar,
 *     visible, focus, resizable, incognito, shadow, preventOverflow}} -> null; the host then emits
 *     "vellumine://window-created" {label} or "vellumine://window-error" {label, error} to every window
 *   plugin:window|get_all_windows {} -> [label, ...]
 *   plugin:window|<action> {label}: show, hide, close, destroy, minimize, unminimize,
 *     internal_toggle_maximize, set_focus, center, start_dragging -> null
 *   plugin:window|<query> {label}: is_visible, is_focused, is_minimized, is_maximized,
 *     is_always_on_top, scale_factor, title; outer_position, inner_position -> {x, y};
 *     outer_size, inner_size -> {width, height} (physical pixels)
 *   plugin:window|set_position {label, x, y} (physical pixels); set_size {label, width, height,
 *     physical?} (logical pixels unless physical); set_always_on_top, set_skip_taskbar {label, value}
 *   plugin:window|current_monitor {label}, primary_monitor {}, available_monitors {} -> monitor
 *     {name, position, size, workArea: {position, size}, scaleFactor} or null; cursor_position {}
 *     -> {x, y} (physical pixels)
 * When a window is destroyed (closed by its page, its title bar or the host), the host emits
 * "vellumine://window-destroyed" {label} to every window left.
 * The host tells a window of its focus changes with "vellumine://focus-changed" {focused}, sent to
 * that window's label, and of another window coming to cover all of it or none doing so any more
 * with "vellumine://window-covered" {covered} (where the display can tell). Maximising, titles, size limits, decorations and resizability cannot be
 * changed after creation: the grants refuse those commands.
 */

export const WINDOW_CREATED = 'vellumine://window-created'
export const WINDOW_ERROR = 'vellumine://window-error'
export const WINDOW_DESTROYED = 'vellumine://window-destroyed'
export const FOCUS_CHANGED = 'vellumine://focus-changed'
export const WINDOW_COVERED = 'vellumine://window-covered'

/** Tells HANDLER whenever another window comes to cover all of this one, or none does any more. */
export function onCoveredChange(handler: (covered: boolean) => void): Promise<Unlisten> {
  return listen<{ covered?: unknown }>(WINDOW_COVERED, (event) => handler(event.payload?.covered === true))
}

export class LogicalSize {
  readonly type = 'Logical'
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}

  toPhysical(scaleFactor: number): PhysicalSize {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
  }
}

export class PhysicalSize {
  readonly type = 'Physical'
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}

  toLogical(scaleFactor: number): LogicalSize {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
  }
}

export class LogicalPosition {
  readonly type = 'Logical'
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}

  toPhysical(scaleFactor: number): PhysicalPosition {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
  }
}

export class PhysicalPosition {
  readonly type = 'Physical'
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}

  toLogical(scaleFactor: number): LogicalPosition {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
  }
}

export interface Monitor {
  name: string | null
  /** Top-left corner, physical pixels. */
  position: PhysicalPosition
  size: PhysicalSize
  /** The monitor less the panels and docks, physical pixels. */
  workArea: { position: PhysicalPosition; size: PhysicalSize }
  scaleFactor: number
}

/** How a window is made; sizes and positions in logical pixels. */
export interface WebviewWindowOptions {
  url?: string
  title?: string
  width?: number
  height?: number
  x?: number
  y?: number
  center?: boolean
  minWidth?: number
  minHeight?: number
  maxWidth?: number
  maxHeight?: number
  decorations?: boolean
  transparent?: boolean
  alwaysOnTop?: boolean
  skipTaskbar?: boolean
  visible?: boolean
  focus?: boolean
  resizable?: boolean
  incognito?: boolean
  shadow?: boolean
  preventOverflow?: boolean
  /** Accepted for the callers' sake; the host has no such option, and these are not sent. */
  maximized?: boolean
  fullscreen?: boolean
  dragDropEnabled?: boolean
  contentProtected?: boolean
  /** Attach to a window that exists instead of creating one. */
  skip?: boolean
}

const WIRE_OPTIONS = [
  'url', 'title', 'width', 'height', 'x', 'y', 'center', 'minWidth', 'minHeight', 'maxWidth', 'maxHeight',
  'decorations', 'transparent', 'alwaysOnTop', 'skipTaskbar', 'visible', 'focus', 'resizable', 'incognito',
  'shadow', 'preventOverflow',
] as const

/** The creation request's options: the label and the options the host knows, unset ones left out. */
export function wireOptions(label: string, options: WebviewWindowOptions): Record<string, unknown> {
  const wire: Record<string, unknown> = { label }
  for (const key of WIRE_OPTIONS) {
    if (options[key] !== undefined) wire[key] = options[key]
  }
  return wire
}

type CreationOutcome = 'created' | 'error'

interface RawArea {
  position: { x: number; y: number }
  size: { width: number; height: number }
}

interface RawMonitor extends RawArea {
  name: string | null
  workArea?: RawArea
  scaleFactor: number
}

function toMonitor(raw: RawMonitor | null): Monitor | null {
  if (!raw) return null
  const area = (from: RawArea) => ({
    position: new PhysicalPosition(from.position.x, from.position.y),
    size: new PhysicalSize(from.size.width, from.size.height),
  })
  return { name: raw.name, ...area(raw), workArea: area(raw.workArea ?? raw), scaleFactor: raw.scaleFactor }
}

function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure
  if (failure instanceof Error) return failure.message
  return String(failure)
}

export class WebviewWindow {
  readonly label: string
  private outcome: { kind: CreationOutcome; event: HostEvent } | undefined
  private readonly creationHandlers: { kind: CreationOutcome; handler: EventHandler }[] = []

  /** Requests a new window with this label, unless `options.skip` attaches to an existing one. */
  constructor(label: string, options: WebviewWindowOptions = {}) {
    this.label = label
    if (!options.skip) void this.create(options)
  }

  static async getByLabel(label: string): Promise<WebviewWindow | null> {
    const labels = await invoke<string[]>('plugin:window|get_all_windows')
    return labels.includes(label) ? new WebviewWindow(label, { skip: true }) : null
  }

  static getCurrent(): WebviewWindow {
    return getCurrentWindow()
  }

  static getAll(): Promise<WebviewWindow[]> {
    return getAllWindows()
  }

  // The notices are listened to before the request goes out, so neither can be missed; a refused
  // request (the label exists already) counts as a failed creation too.
  private async create(options: WebviewWindowOptions): Promise<void> {
    const notices: Unlisten[] = []
    const settle = (kind: CreationOutcome, payload: unknown) => {
      if (this.outcome) return
      notices.forEach((unlisten) => unlisten())
      this.outcome = { kind, event: { event: kind === 'created' ? WINDOW_CREATED : WINDOW_ERROR, windowLabel: this.label, payload } }
      for (const entry of this.creationHandlers) if (entry.kind === kind) entry.handler(this.outcome.event)
    }
    const forThisLabel = (payload: unknown) => (payload as { label?: unknown } | null)?.label === this.label
    try {
      notices.push(await listen(WINDOW_CREATED, (e) => forThisLabel(e.payload) && settle('created', e.payload)))
      notices.push(
        await listen(WINDOW_ERROR, (e) => forThisLabel(e.payload) && settle('error', (e.payload as { error?: unknown }).error)),
      )
      await invoke('plugin:webview|create_webview_window', { options: wireOptions(this.label, options) })
    } catch (e) {
      settle('error', failureText(e))
    }
  }

  /** 'created' and 'error' report this window's creation; any other name is a host event. */
  async once<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    if (event !== 'created' && event !== 'error') return onceEvent<T>(event, handler)
    const entry = { kind: event as CreationOutcome, handler: handler as EventHandler }
    if (this.outcome) {
      if (this.outcome.kind === event) handler(this.outcome.event as HostEvent<T>)
      return () => undefined
    }
    this.creationHandlers.push(entry)
    return () => {
      const index = this.creationHandlers.indexOf(entry)
      if (index >= 0) this.creationHandlers.splice(index, 1)
    }
  }

  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    return listen<T>(event, handler)
  }

  /** Focus changes of this window; the host sends them to the window itself, so use it on the current one. */
  onFocusChanged(handler: EventHandler<boolean>): Promise<Unlisten> {
    return listen<{ focused: boolean }>(FOCUS_CHANGED, (event) => handler({ ...event, payload: event.payload.focused }))
  }

  private async act(command: string): Promise<void> {
    await invoke(`plugin:window|${command}`, { label: this.label })
  }

  private query<T>(command: string): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label })
  }

  show(): Promise<void> {
    return this.act('show')
  }

  hide(): Promise<void> {
    return this.act('hide')
  }

  close(): Promise<void> {
    return this.act('close')
  }

  destroy(): Promise<void> {
    return this.act('destroy')
  }

  minimize(): Promise<void> {
    return this.act('minimize')
  }

  unminimize(): Promise<void> {
    return this.act('unminimize')
  }

  toggleMaximize(): Promise<void> {
    return this.act('internal_toggle_maximize')
  }

  setFocus(): Promise<void> {
    return this.act('set_focus')
  }

  center(): Promise<void> {
    return this.act('center')
  }

  startDragging(): Promise<void> {
    return this.act('start_dragging')
  }

  isVisible(): Promise<boolean> {
    return this.query('is_visible')
  }

  isFocused(): Promise<boolean> {
    return this.query('is_focused')
  }

  isMinimized(): Promise<boolean> {
    return this.query('is_minimized')
  }

  isMaximized(): Promise<boolean> {
    return this.query('is_maximized')
  }

  isAlwaysOnTop(): Promise<boolean> {
    return this.query('is_always_on_top')
  }

  scaleFactor(): Promise<number> {
    return this.query('scale_factor')
  }

  title(): Promise<string> {
    return this.query('title')
  }

  async outerPosition(): Promise<PhysicalPosition> {
    const { x, y } = await this.query<{ x: number; y: number }>('outer_position')
    return new PhysicalPosition(x, y)
  }

  async innerPosition(): Promise<PhysicalPosition> {
    const { x, y } = await this.query<{ x: number; y: number }>('inner_position')
    return new PhysicalPosition(x, y)
  }

  async outerSize(): Promise<PhysicalSize> {
    const { width, height } = await this.query<{ width: number; height: number }>('outer_size')
    return new PhysicalSize(width, height)
  }

  async innerSize(): Promise<PhysicalSize> {
    const { width, height } = await this.query<{ width: number; height: number }>('inner_size')
    return new PhysicalSize(width, height)
  }

  async setPosition(position: LogicalPosition | PhysicalPosition): Promise<void> {
    const physical = position instanceof LogicalPosition ? position.toPhysical(await this.scaleFactor()) : position
    await invoke('plugin:window|set_position', { label: this.label, x: physical.x, y: physical.y })
  }

  async setSize(size: LogicalSize | PhysicalSize): Promise<void> {
    const args: Record<string, unknown> = { label: this.label, width: size.width, height: size.height }
    if (size instanceof PhysicalSize) args.physical = true
    await invoke('plugin:window|set_size', args)
  }

  async setAlwaysOnTop(value: boolean): Promise<void> {
    await invoke('plugin:window|set_always_on_top', { label: this.label, value })
  }

  async setSkipTaskbar(value: boolean): Promise<void> {
    await invoke('plugin:window|set_skip_taskbar', { label: this.label, value })
  }
}

/** The window this page runs in. */
export function getCurrentWindow(): WebviewWindow {
  return new WebviewWindow(transport().label, { skip: true })
}

export async function getAllWindows(): Promise<WebviewWindow[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows')
  return labels.map((label) => new WebviewWindow(label, { skip: true }))
}

/** The monitor the current window is on. */
export async function currentMonitor(): Promise<Monitor | null> {
  return toMonitor(await invoke<RawMonitor | null>('plugin:window|current_monitor', { label: transport().label }))
}

export async function primaryMonitor(): Promise<Monitor | null> {
  return toMonitor(await invoke<RawMonitor | null>('plugin:window|primary_monitor'))
}

export async function availableMonitors(): Promise<Monitor[]> {
  const monitors = await invoke<RawMonitor[]>('plugin:window|available_monitors')
  return monitors.map((raw) => toMonitor(raw)!)
}

/** The pointer, in physical pixels. */
export async function cursorPosition(): Promise<PhysicalPosition> {
  const { x, y } = await invoke<{ x: number; y: number }>('plugin:window|cursor_position')
  return new PhysicalPosition(x, y)
}
