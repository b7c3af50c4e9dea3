// The settings window in end-to-end tests: opening it from the list window, and flipping its
// switches.

// Asks the list window for the settings window, again until the list window listens; resolves
// with the page once READY stands in it.
export async function openSettingsWindow({ program, list }, ready = '[data-section="general"]') {
  for (let attempt = 0; attempt < 40; attempt++) {
    await list.evaluate(() => window.__vellumine.emit('open-settings', ''))
    const page = await program.page('/settings', 1000).catch(() => undefined)
    if (page) {
      await page.waitForSelector(ready, { timeout: 20000 })
      return page
    }
  }
  throw new Error('the settings window did not open')
}

export const switchOn = (settings, control) =>
  settings.$eval(`[data-control="${control}"]`, (e) => e.classList.contains('n-switch--active'))

// Waits until the switch takes input, clicks it, and waits for the save to end.
export async function flipSwitch(settings, control) {
  const selector = `[data-control="${control}"]`
  await settings.waitForSelector(`${selector}:not(.n-switch--loading):not(.n-switch--disabled)`, { timeout: 10000 })
  // A click at its place reaches it: a dialog that is closing (its mask fading) or a message can lie over it.
  await settings.waitForFunction(
    (selector) => {
      const target = document.querySelector(selector)
      const box = target.getBoundingClientRect()
      return target.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2))
    },
    { polling: 50, timeout: 10000 },
    selector,
  )
  const before = await switchOn(settings, control)
  await settings.click(selector)
  await settings.waitForFunction(
    (selector, before) => {
      const e = document.querySelector(selector)
      return !e.classList.contains('n-switch--loading') && e.classList.contains('n-switch--active') !== before
    },
    { polling: 50, timeout: 10000 },
    selector,
    before,
  )
}
