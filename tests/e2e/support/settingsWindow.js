// The settings window in end-to-end tests: opening it from the list window, showing its sections
// and flipping their switches.
import { listStarted } from './listPage.js'
import { atRest, clickAtRest, clickable } from './settled.js'

// Asks the list window for the settings window once the list page listens for the ask; resolves
// with the page once READY stands in it and its texts are in: they come after the page has drawn
// its controls, and a text that comes can move them.
export async function openSettingsWindow({ program, list }, ready = '[data-section="general"]') {
  await listStarted(list)
  await list.evaluate(() => window.__vellumine.emit('open-settings', ''))
  const page = await program.page('/settings')
  await page.waitForSelector(ready)
  await page.waitForFunction(
    () => {
      const entries = [...document.querySelectorAll('.settings-menu .n-menu-item-content')]
      return entries.length > 0 && entries.every((entry) => entry.innerText.trim() !== '')
    },
    { polling: 50 },
  )
  return page
}

// Shows the section KEY, the INDEX-th of the menu, and waits until it has slid in where it stays
// and has read its stored values: until then its controls show the defaults and take no input.
export async function showSection(settings, index, key) {
  await clickAtRest(settings, `.settings-menu .n-menu-item:nth-child(${index + 1}) .n-menu-item-content`)
  await atRest(settings, `[data-active-section="${key}"] [data-section="${key}"]`)
  await settings.waitForSelector(`[data-active-section="${key}"]:not([data-reading]) [data-section="${key}"]`)
}

export const switchOn = (settings, control) =>
  settings.$eval(`[data-control="${control}"]`, (e) => e.classList.contains('n-switch--active'))

// Waits until the switch takes input, clicks it, and waits for the save to end.
export async function flipSwitch(settings, control) {
  const selector = `[data-control="${control}"]`
  await settings.waitForSelector(`${selector}:not(.n-switch--loading):not(.n-switch--disabled)`)
  // A dialog that is closing (its mask fading) or a message can lie over it.
  await clickable(settings, selector)
  const before = await switchOn(settings, control)
  await settings.click(selector)
  await settings.waitForFunction(
    (selector, before) => {
      const e = document.querySelector(selector)
      return !e.classList.contains('n-switch--loading') && e.classList.contains('n-switch--active') !== before
    },
    { polling: 50 },
    selector,
    before,
  )
}
