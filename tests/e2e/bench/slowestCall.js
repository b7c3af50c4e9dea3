// A page that calls the host over and over, keeping its slowest answer: how long a window waits
// while another one works (back to back), or how long a page's own small call waits (GAPMS apart,
// as a user's clicks would come, without piling up garbage of its own in the page). The wait may be
// minutes: only short looks cross the protocol.
export function slowestCall(page, gapMs = 0, [command, args] = ['plugin:app|version', {}]) {
  return {
    start: () =>
      page.evaluate(
        (gap, command, args) => {
          window.benchSlowest = 0
          window.benchRunning = true
          window.benchFinished = false
          ;(async () => {
            while (window.benchRunning) {
              const start = performance.now()
              await window.__vellumine.invoke(command, args)
              window.benchSlowest = Math.max(window.benchSlowest, performance.now() - start)
              if (gap) await new Promise((resolve) => setTimeout(resolve, gap))
            }
            window.benchFinished = true
          })()
        },
        gapMs,
        command,
        args,
      ),
    // Answers the slowest call since the start.
    stop: async () => {
      await page.evaluate(() => (window.benchRunning = false))
      await page.waitForFunction(() => window.benchFinished, { timeout: 0, polling: 50 })
      return page.evaluate(() => window.benchSlowest)
    },
  }
}
