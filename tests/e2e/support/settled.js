// A page at rest: what a screenshot or a click needs, waited for instead of a pause.

// No animation of a set length runs in PAGE (a dialog fading, a section sliding in); endless ones,
// such as the listening dot's pulse, go on.
export const animationsEnded = (page) =>
  page.waitForFunction(
    () => document.getAnimations().every((animation) => animation.playState !== 'running' || animation.effect?.getComputedTiming().iterations === Infinity),
    { polling: 50 },
  )

// SELECTOR in PAGE is at rest and a click at its middle reaches it: no animation moves it, and no
// mask of a closing dialog or a message lies over it.
export async function clickable(page, selector) {
  await animationsEnded(page)
  await page.waitForFunction(
    (selector) => {
      const target = document.querySelector(selector)
      if (!target) return false
      const box = target.getBoundingClientRect()
      return target.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2))
    },
    { polling: 50 },
    selector,
  )
}
