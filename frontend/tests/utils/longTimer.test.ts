import { afterEach, beforeEach, expect, test, vi } from 'vitest'
import { MAX_TIMER_DELAY, setLongInterval, setLongTimeout } from '@/utils/longTimer'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

test.each([
  ['an hour', 3_600_000],
  ['the longest plain delay', MAX_TIMER_DELAY],
  ['720 hours', 720 * 3_600_000],
  ['three maximal steps', 3 * MAX_TIMER_DELAY],
])('a timeout of %s fires once, when due', (_name, delay) => {
  const fired = vi.fn()
  setLongTimeout(fired, delay)
  vi.advanceTimersByTime(delay - 1)
  expect(fired).not.toHaveBeenCalled()
  vi.advanceTimersByTime(1)
  expect(fired).toHaveBeenCalledTimes(1)
  vi.advanceTimersByTime(4 * delay)
  expect(fired).toHaveBeenCalledTimes(1)
})

test.each([
  ['an hour', 3_600_000],
  ['720 hours', 720 * 3_600_000],
])('an interval of %s fires once a period until cancelled, even from its own callback', (_name, period) => {
  let calls = 0
  const timer = setLongInterval(() => {
    calls++
    if (calls === 3) timer.cancel()
  }, period)
  vi.advanceTimersByTime(period - 1)
  expect(calls).toBe(0)
  vi.advanceTimersByTime(1)
  expect(calls).toBe(1)
  vi.advanceTimersByTime(period)
  expect(calls).toBe(2)
  vi.advanceTimersByTime(10 * period)
  expect(calls).toBe(3)
})

test('a cancelled long timeout never fires', () => {
  const fired = vi.fn()
  const timer = setLongTimeout(fired, 2 * MAX_TIMER_DELAY)
  vi.advanceTimersByTime(MAX_TIMER_DELAY + 5)
  timer.cancel()
  vi.advanceTimersByTime(4 * MAX_TIMER_DELAY)
  expect(fired).not.toHaveBeenCalled()
})
