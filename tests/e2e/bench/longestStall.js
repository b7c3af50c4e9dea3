// How long a page's main thread is held at a time: a chain of short timers in the page, keeping the
// longest delay past its due time.
export function longestStall(page) {
  return {
    start: () =>
      page.evaluate(() => {
        window.benchStall = 0
        window.benchStallRunning = true
        let due = performance.now() + 10
        const tick = () => {
          const now = performance.now()
          window.benchStall = Math.max(window.benchStall, now - due)
          due = now + 10
          if (window.benchStallRunning) setTimeout(tick, 10)
        }
        setTimeout(tick, 10)
      }),
    // Answers the longest stall since the start.
    stop: () =>
      page.evaluate(() => {
        window.benchStallRunning = false
        return window.benchStall
      }),
  }
}
