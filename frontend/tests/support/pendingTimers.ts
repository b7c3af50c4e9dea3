// Every timer a test file starts is known, so the file's teardown can end those still pending. A
// timer left behind (a component kit's message hiding itself after three seconds, say) would fire
// once the file's window has gone and fail the run with "window is not defined".

// Loose on purpose: Node's timers answer objects and the DOM's numbers, and either may be installed.
type Handler = (...args: unknown[]) => void
type StartTimer = (handler: Handler, delay?: number, ...args: unknown[]) => unknown
type EndTimer = (id?: unknown) => void

export interface TimerGlobals {
  setTimeout: StartTimer
  clearTimeout: EndTimer
  setInterval: StartTimer
  clearInterval: EndTimer
}

/**
 * Replaces the timer functions of TARGET with ones that remember every pending timer, and answers
 * the function that clears them all. A timeout is forgotten once it has fired or been cleared, an
 * interval once cleared.
 */
export function trackPendingTimers(target = globalThis as unknown as TimerGlobals): () => void {
  const pending = new Set<unknown>()
  const { setTimeout: realSetTimeout, clearTimeout: realClearTimeout } = target
  const { setInterval: realSetInterval, clearInterval: realClearInterval } = target

  const setTimeoutTracked: StartTimer = (handler, delay, ...args) => {
    if (typeof handler !== 'function') return realSetTimeout(handler, delay, ...args)
    const id = realSetTimeout(
      (...callArgs: unknown[]) => {
        pending.delete(id)
        handler(...callArgs)
      },
      delay,
      ...args,
    )
    pending.add(id)
    return id
  }
  const setIntervalTracked: StartTimer = (handler, delay, ...args) => {
    const id = realSetInterval(handler, delay, ...args)
    pending.add(id)
    return id
  }
  const forget =
    (real: EndTimer): EndTimer =>
    (id) => {
      pending.delete(id)
      real(id)
    }

  // Node's setTimeout carries its promise form; keep it for util.promisify.
  Object.assign(setTimeoutTracked, realSetTimeout)
  target.setTimeout = setTimeoutTracked
  target.setInterval = setIntervalTracked
  target.clearTimeout = forget(realClearTimeout)
  target.clearInterval = forget(realClearInterval)

  return () => {
    for (const id of pending) realClearInterval(id)
    pending.clear()
  }
}
