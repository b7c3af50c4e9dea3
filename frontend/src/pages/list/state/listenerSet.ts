import type { Unlisten } from '@/host/event'

/**
 * Removal handles of listeners registered one by one. Once closed, a listener whose registration
 * was still under way is removed as soon as it arrives, so a teardown during start-up leaks none.
 */
export class ListenerSet {
  private readonly handles: Unlisten[] = []
  private closed = false

  async add(registration: Promise<Unlisten>): Promise<void> {
    const unlisten = await registration
    if (this.closed) unlisten()
    else this.handles.push(unlisten)
  }

  get isClosed(): boolean {
    return this.closed
  }

  /** Removes every listener, in the order they were registered. */
  close(): void {
    this.closed = true
    for (const unlisten of this.handles.splice(0)) {
      try {
        unlisten()
      } catch {
        // one failing removal must not keep the others
      }
    }
  }
}
