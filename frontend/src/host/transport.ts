// The one place that touches the native bridge (window.__vellumine, defined by the host's user
// script before any page script runs). Tests install a fake transport instead.

export interface HostEvent<T = unknown> {
  /** The event's name. */
  event: string
  /** The label of the window that emitted it; empty when native code did. */
  windowLabel: string
  payload: T
}

export type EventHandler<T = unknown> = (event: HostEvent<T>) => void
export type Unlisten = () => void

export interface HostTransport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>
  listen(event: string, handler: EventHandler): Promise<Unlisten>
  emit(event: string, payload: unknown): Promise<void>
  emitTo(label: string, event: string, payload: unknown): Promise<void>
  /** The calling window's label. */
  readonly label: string
  /** "linux" here; "windows" and "macos" elsewhere. */
  readonly platform: string
  /** The path separator of the host: "/" here. */
  readonly separator: string
}

declare global {
  interface Window {
    __vellumine?: HostTransport
  }
}

let installed: HostTransport | undefined

/** Replaces the transport (tests). Passing nothing restores the real one. */
export function setTransport(transport: HostTransport | undefined): void {
  installed = transport
}

export function transport(): HostTransport {
  const current = installed ?? (typeof window !== 'undefined' ? window.__vellumine : undefined)
  if (!current) throw new Error('The native bridge is not available in this page')
  return current
}
