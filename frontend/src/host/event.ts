import { transport, type EventHandler, type HostEvent, type Unlisten } from './transport'

export type { EventHandler, HostEvent, Unlisten }

/** Listens to an event from the host or any window; resolves to the function that stops listening. */
export function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return transport().listen(event, handler as EventHandler)
}

/** Listens for the next occurrence only. */
export async function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  const unlisten = await listen<T>(event, (e) => {
    unlisten()
    handler(e)
  })
  return unlisten
}

/** Sends an event to every window. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return transport().emit(event, payload ?? null)
}

/** Sends an event to the window with this label only. */
export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return transport().emitTo(label, event, payload ?? null)
}
