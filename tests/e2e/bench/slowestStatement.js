// A window that runs a small statement on the history over and over, keeping its slowest answer:
// every window's statements share one connection, so this is how long any of them waits while
// another window's statement holds it. The wait may be minutes: only short looks cross the protocol.
export function slowestStatement(page) {
  return {
    start: () =>
      page.evaluate(() => {
        window.benchSlowestStatement = 0
        window.benchStatementsRunning = true
        window.benchStatementsFinished = false
        ;(async () => {
          while (window.benchStatementsRunning) {
            const start = performance.now()
            await window.__vellumine.invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT 1 AS n', values: [] })
            window.benchSlowestStatement = Math.max(window.benchSlowestStatement, performance.now() - start)
          }
          window.benchStatementsFinished = true
        })()
      }),
    // Answers the slowest statement since the start.
    stop: async () => {
      await page.evaluate(() => (window.benchStatementsRunning = false))
      await page.waitForFunction(() => window.benchStatementsFinished, { timeout: 0, polling: 50 })
      return page.evaluate(() => window.benchSlowestStatement)
    },
  }
}
