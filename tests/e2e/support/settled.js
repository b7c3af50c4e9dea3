// A page at rest: what a screenshot or a click needs, waited for instead of a pause. A wait here that
// times out says what it never saw and what the page showed instead.

// How long each question of the account of a page that did not settle may take: a page that does not
// answer at all (its renderer ended, or the program's GUI thread is held) is said to be so.
const ACCOUNT_MS = 10_000

// What PAGE shows instead of the rest a wait looked for: the animations of a set length still
// running, the sliding area around SELECTOR, where SELECTOR stands and what a click at its middle
// reaches, whether animation frames still come and whether the page is visible.
async function unsettledAccount(page, selector) {
  const account = page.evaluate(async (selector) => {
    const name = (e) => {
      if (!e?.tagName) return String(e)
      const data = [...e.attributes].filter((a) => a.name.startsWith('data-') && !a.name.startsWith('data-v-')).map((a) => `[${a.name}${a.value ? `=${a.value}` : ''}]`)
      return `${e.tagName.toLowerCase()}${[...e.classList].map((c) => `.${c}`).join('')}${data.join('')}`
    }
    const running = document
      .getAnimations()
      .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity)
      .map((a) => `${a.animationName ?? a.transitionProperty ?? 'animation'} of ${name(a.effect?.target)} at ${Math.round(a.currentTime)} ms`)
    const frames = await new Promise((resolve) => {
      let count = 0
      let asked = requestAnimationFrame(function frame() {
        count++
        asked = requestAnimationFrame(frame)
      })
      setTimeout(() => {
        cancelAnimationFrame(asked)
        resolve(count)
      }, 500)
    })
    const lines = [
      `${running.length} animation(s) of a set length running${running.length ? `: ${running.slice(0, 5).join('; ')}` : ''}`,
      `${frames} animation frame(s) in 500 ms, page ${document.visibilityState}`,
    ]
    if (selector) {
      const target = document.querySelector(selector)
      if (!target) lines.push(`no ${selector}`)
      else {
        const sliding = target.closest('[data-sliding]')
        if (sliding) lines.push(`inside ${name(sliding)} styled "${sliding.getAttribute('style')}"`)
        const box = target.getBoundingClientRect()
        const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2)
        lines.push(`at ${[box.x, box.y, box.width, box.height].map(Math.round).join(', ')} in ${innerWidth} x ${innerHeight}` +
          (target.contains(hit) ? '' : `, a click at its middle reaches ${name(hit)}`))
      }
    }
    return lines.join('; ')
  }, selector)
  const answer = await withinAccountBound(account.catch((error) => `the page could not be asked: ${error.message}`))
  if (answer !== undefined) return answer
  // The engine answers this on the program's GUI thread, the page's own questions in its renderer.
  const engine = await withinAccountBound(page.browser().version().catch(() => undefined))
  return engine
    ? `the page did not answer in ${ACCOUNT_MS / 1000} s, the engine did: its renderer ended or is held`
    : `neither the page nor the engine answered in ${ACCOUNT_MS / 1000} s: the program, or its GUI thread, is held`
}

// What PROMISE gives within ACCOUNT_MS, else undefined.
async function withinAccountBound(promise) {
  let bound
  const silence = new Promise((resolve) => {
    bound = setTimeout(resolve, ACCOUNT_MS)
  })
  try {
    return await Promise.race([promise, silence])
  } finally {
    clearTimeout(bound)
  }
}

// WAIT, a wait of PAGE for WHAT; a time-out becomes an error that says what the page showed.
async function settling(page, what, selector, wait) {
  try {
    return await wait
  } catch (error) {
    if (error?.name !== 'TimeoutError') throw error
    throw new Error(`${what} never came: ${await unsettledAccount(page, selector)}`, { cause: error })
  }
}

// No animation of a set length runs in PAGE (a dialog fading, a select opening); endless ones,
// such as the listening dot's pulse, go on.
export const animationsEnded = (page, selector) =>
  settling(
    page,
    'the end of the animations',
    selector,
    page.waitForFunction(
      () => document.getAnimations().every((animation) => animation.playState !== 'running' || animation.effect?.getComputedTiming().iterations === Infinity),
      { polling: 50 },
    ),
  )

// SELECTOR in PAGE stands where it stays: no animation moves it, nor does a script: an element that
// a page moves itself (the settings window's section sliding in, with GSAP, which no list of
// animations shows) carries `data-sliding` while it moves.
export async function atRest(page, selector) {
  await animationsEnded(page, selector)
  await settling(
    page,
    `${selector} outside a sliding area`,
    selector,
    page.waitForFunction(
      (selector) => {
        const target = document.querySelector(selector)
        return !!target && !target.closest('[data-sliding]')
      },
      { polling: 50 },
      selector,
    ),
  )
}

// SELECTOR in PAGE is at rest and a click at its middle reaches it: no mask of a closing dialog or
// a message lies over it.
export async function clickable(page, selector) {
  await atRest(page, selector)
  await settling(
    page,
    `a click at the middle of ${selector} reaching it`,
    selector,
    page.waitForFunction(
      (selector) => {
        const target = document.querySelector(selector)
        if (!target) return false
        const box = target.getBoundingClientRect()
        return target.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2))
      },
      { polling: 50 },
      selector,
    ),
  )
}

// Clicks SELECTOR in PAGE once it is clickable, where it stays.
export async function clickAtRest(page, selector) {
  await clickable(page, selector)
  await page.click(selector)
}
