// A page that calls the host back to back, keeping its slowest answer: how long a window waits
// while another one works.
export function slowestCall(page) {
  return {
    start: () =>
      page.evaluate(() => {
        window.benchSlowest = 0
        window.benchRunning = true
        window.benchDone = (async () => {
          while (window.benchRunning) {
            const start = performance.now()
            await window.__vellumine.invoke('plugin:app|version', {})
            window.benchSlowest = Math.max(window.benchSlowest, performance.now() - start)
          }
        })()
      }),
    // Answers the slowest call since the start.
    stop: () =>
      page.evaluate(async () => {
        window.benchRunning = false
        await window.benchDone
        return window.benchSlowest
      }),
  }
}
