// How long a page's main thread is held at a time: a chain of short timers in the page (every
// PERIODMS), keeping the longest delay past its due time.
export function longestStall(page, periodMs = 20) {
  return {
    start: () =>
      page.evaluate((period) => {
        window.benchStall = 0
        window.benchStallRunning = true
        let due = performance.now() + period
        const tick = () => {
          const now = performance.now()
          window.benchStall = Math.max(window.benchStall, now - due)
          due = now + period
          if (window.benchStallRunning) setTimeout(tick, period)
        }
        setTimeout(tick, period)
      }, periodMs),
    // Answers the longest stall since the start.
    stop: () =>
      page.evaluate(() => {
        window.benchStallRunning = false
        return window.benchStall
      }),
  }
}
