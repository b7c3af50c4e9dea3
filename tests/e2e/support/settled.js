// A page at rest: what a screenshot or a click needs, waited for instead of a pause.

// No animation of a set length runs in PAGE (a dialog fading, a select opening); endless ones,
// such as the listening dot's pulse, go on.
export const animationsEnded = (page) =>
  page.waitForFunction(
    () => document.getAnimations().every((animation) => animation.playState !== 'running' || animation.effect?.getComputedTiming().iterations === Infinity),
    { polling: 50 },
  )

// SELECTOR in PAGE stands where it stays: no animation moves it, nor does a script: an element that
// a page moves itself (the settings window's section sliding in, with GSAP, which no list of
// animations shows) carries `data-sliding` while it moves.
export async function atRest(page, selector) {
  await animationsEnded(page)
  await page.waitForFunction(
    (selector) => {
      const target = document.querySelector(selector)
      return !!target && !target.closest('[data-sliding]')
    },
    { polling: 50 },
    selector,
  )
}

// SELECTOR in PAGE is at rest and a click at its middle reaches it: no mask of a closing dialog or
// a message lies over it.
export async function clickable(page, selector) {
  await atRest(page, selector)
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

// Clicks SELECTOR in PAGE once it is clickable, where it stays.
export async function clickAtRest(page, selector) {
  await clickable(page, selector)
  await page.click(selector)
}
