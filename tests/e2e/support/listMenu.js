// The list window's context menu, worked as a user works it. The menu opens with its corner at the
// right-clicked point and closes on a click anywhere: a click in the middle of the list, or a second
// right-click on the same card, can land on the menu itself (on "copy" or "delete" of the row).

// Closes an open menu with a click on the list's left margin, beside every card and left of the
// menu, which never opens further left than the middle of a card.
export async function closeCardMenu(list) {
  if (!(await list.$('.context-menu'))) return
  const spot = await list.evaluate(() => {
    const view = document.querySelector('.list-view').getBoundingClientRect()
    const x = view.left + 2
    const y = view.top + view.height / 2
    const there = document.elementFromPoint(x, y)
    return there && !there.closest('.context-menu, .clipboard-card') ? { x, y } : { lying: there?.outerHTML.slice(0, 120) }
  })
  if (spot.lying !== undefined) throw new Error(`the spot that closes the menu lies on ${spot.lying}`)
  await list.mouse.click(spot.x, spot.y)
  await list.waitForSelector('.context-menu', { hidden: true })
}

// Right-clicks the card of row ID and answers the menu's entries as [action, text].
export async function openCardMenu(list, id) {
  await closeCardMenu(list)
  await list.click(`[id="${id}"]`, { button: 'right' })
  await list.waitForSelector('.context-menu', { visible: true })
  return list.$$eval('.context-menu .menu-entry', (all) => all.map((entry) => [entry.dataset.action, entry.textContent.trim()]))
}
