/** The longest delay the web engine's timers accept; a longer one overflows and fires at once. */
export const MAX_TIMER_DELAY = 2 ** 31 - 1

export interface TimerHandle {
  cancel(): void
}

/** Like setTimeout, but delays beyond MAX_TIMER_DELAY are waited out in chained steps. */
export function setLongTimeout(callback: () => void, delay: number): TimerHandle {
  let id: ReturnType<typeof setTimeout> | undefined
  const wait = (remaining: number): void => {
    const step = Math.min(remaining, MAX_TIMER_DELAY)
    id = setTimeout(() => {
      if (remaining > step) wait(remaining - step)
      else callback()
    }, step)
  }
  wait(Math.max(0, delay))
  return { cancel: () => clearTimeout(id) }
}

/** Like setInterval, with the same chaining for periods beyond MAX_TIMER_DELAY. */
export function setLongInterval(callback: () => void, period: number): TimerHandle {
  if (period <= MAX_TIMER_DELAY) {
    const id = setInterval(callback, period)
    return { cancel: () => clearInterval(id) }
  }
  let current: TimerHandle
  const schedule = (): void => {
    current = setLongTimeout(() => {
      // Rearm first, so a callback that cancels the interval cancels the next round too.
      schedule()
      callback()
    }, period)
  }
  schedule()
  return { cancel: () => current.cancel() }
}
