// States of the list page that tests wait for before they act on it.

// The list page drops its spinner once its start has run: from then on it hears copies, the tray's
// and the other windows' events (open-settings, check-update, ...).
export const listStarted = (list) =>
  list.waitForFunction(() => document.querySelector('[data-page="list"]') && !document.querySelector('[data-page="list"] .loading'), {
    polling: 100,
  })

// The list page takes its search shortcut, and Escape in the search box, only 100 ms after the last
// one it took, by the keys' own times. noteKeyTimes keeps the time of every key the page gets;
// pastSearchKeyGap waits until the page's clock is that far past the last one.
export const noteKeyTimes = (list) =>
  list.evaluate(() => {
    if (window.lastKeyTime !== undefined) return
    window.lastKeyTime = -Infinity
    document.addEventListener('keydown', (event) => { window.lastKeyTime = event.timeStamp }, true)
  })
export const pastSearchKeyGap = (list) => list.waitForFunction(() => performance.now() - window.lastKeyTime > 100, { polling: 20 })
