import { vi } from 'vitest'

/**
 * Waits until CHECK passes, for what happens on its own time: animation frames, modules loading,
 * host answers through promise chains, work done a batch per task. Every such wait goes through
 * here, never vi.waitFor's one-second default. The bound only catches a hang: far above what a wait
 * takes on a machine several times slower than a busy CI one, and below the test's own bound
 * (vite.config.ts) so a hang reports the check that failed. Under fake timers each poll advances
 * them, as with vi.waitFor.
 */
export function eventually<T>(check: () => T | Promise<T>, timeout = 30_000): Promise<T> {
  return vi.waitFor(check, { timeout })
}
