import type { EventHandler, HostEvent, HostTransport, Unlisten } from '../../src/host/transport'

type Handler = (args: Record<string, unknown>) => unknown

/**
 * A transport for tests: commands answer from handlers the test registers, events loop back to the
 * listeners of this window. Every call is recorded.
 */
export class FakeTransport implements HostTransport {
  readonly calls: { cmd: string; args: Record<string, unknown> }[] = []
  readonly emitted: { event: string; payload: unknown; target?: string }[] = []
  private readonly handlers = new Map<string, Handler>()
  private readonly listeners = new Map<string, Set<EventHandler>>()

  constructor(
    readonly label = 'list',
    readonly platform = 'linux',
    readonly separator = '/',
  ) {}

  /** Answers CMD with the handler's value; a thrown error becomes the rejection. */
  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler)
    return this
  }

  /** The handler that answers CMD now, for a test that wraps it. */
  handler(cmd: string): Handler {
    const handler = this.handlers.get(cmd)
    if (!handler) throw new Error(`no handler for ${cmd}`)
    return handler
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args })
    const handler = this.handlers.get(cmd)
    if (!handler) throw `Command ${cmd} not found`
    return handler(args)
  }

  async listen(event: string, handler: EventHandler): Promise<Unlisten> {
    let set = this.listeners.get(event)
    if (!set) this.listeners.set(event, (set = new Set()))
    set.add(handler)
    return () => set!.delete(handler)
  }

  async emit(event: string, payload: unknown): Promise<void> {
    this.emitted.push({ event, payload })
    this.deliver({ event, windowLabel: this.label, payload })
  }

  async emitTo(label: string, event: string, payload: unknown): Promise<void> {
    this.emitted.push({ event, payload, target: label })
    if (label === this.label) this.deliver({ event, windowLabel: this.label, payload })
  }

  /** Delivers an event as if the host (or another window) had emitted it. */
  deliver(event: HostEvent): void {
    for (const handler of this.listeners.get(event.event) ?? []) handler(event)
  }

  listenerCount(event?: string): number {
    if (event) return this.listeners.get(event)?.size ?? 0
    let total = 0
    for (const set of this.listeners.values()) total += set.size
    return total
  }
}
