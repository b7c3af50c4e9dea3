// A page that calls the host over and over, keeping its slowest answer: how long a window waits
// while another one works (back to back), or how long a page's own small call waits (GAPMS apart,
// as a user's clicks would come, without piling up garbage of its own in the page).
export function slowestCall(page, gapMs = 0) {
  return {
    start: () =>
      page.evaluate((gap) => {
        window.benchSlowest = 0
        window.benchRunning = true
        window.benchDone = (async () => {
          while (window.benchRunning) {
            const start = performance.now()
            await window.__vellumine.invoke('plugin:app|version', {})
            window.benchSlowest = Math.max(window.benchSlowest, performance.now() - start)
            if (gap) await new Promise((resolve) => setTimeout(resolve, gap))
          }
        })()
      }, gapMs),
    // Answers the slowest call since the start.
    stop: () =>
      page.evaluate(async () => {
        window.benchRunning = false
        await window.benchDone
        return window.benchSlowest
      }),
  }
}
