import { vi } from 'vitest'

/**
 * Waits until CHECK passes, for what happens on its own time: animation frames, modules loading,
 * host answers through promise chains. The bound only catches a hang, so it is generous enough for
 * a loaded machine; under fake timers each poll advances them, as with vi.waitFor.
 */
export function eventually<T>(check: () => T | Promise<T>, timeout = 10_000): Promise<T> {
  return vi.waitFor(check, { timeout })
}
