import { expect, test } from 'vitest'
import { slideSection, type SlideAnimator } from '@/pages/settings/sectionSlide'
import type { SectionKey } from '@/pages/settings/state/settingsPageState'

/** Records what the slide asks of GSAP, step by step; complete() ends the timeline as GSAP would. */
function recordingAnimator() {
  const steps: [string, Record<string, unknown>][] = []
  let complete = () => {}
  const timeline = {
    to(_: Element, vars: Record<string, unknown>) {
      steps.push(['to', vars])
      return timeline
    },
    set(_: Element, vars: Record<string, unknown>) {
      steps.push(['set', vars])
      return timeline
    },
  }
  const animator: SlideAnimator = {
    set: (_, vars) => steps.push(['start', vars]),
    timeline: ({ onComplete }) => {
      complete = onComplete
      return timeline
    },
  }
  return { animator, steps, complete: () => complete() }
}

const newArea = () => document.createElement('div')

test.each<[SectionKey, SectionKey, string, number]>([
  ['general', 'storage', 'from below', 250],
  ['storage', 'tags', 'from above', -250],
  ['mw', 'shortcut', 'from below', 250],
  ['shortcut', 'general', 'from above', -250],
])('%s to %s slides the new section in %s', (from, to, _, entryY) => {
  const { animator, steps } = recordingAnimator()
  slideSection(animator, newArea(), from, to, { enabled: true, duration: 350 })
  expect(steps).toEqual([
    ['start', { y: 0, opacity: 0 }],
    ['to', { y: -entryY, opacity: 0, duration: 0.35, ease: 'power2.in' }],
    ['set', { y: entryY, opacity: 0 }],
    ['to', { y: 0, opacity: 1, duration: 0.35, ease: 'power2.out' }],
  ])
})

test('the area is marked as sliding from the start of the slide until its timeline completes', () => {
  const { animator, complete } = recordingAnimator()
  const area = newArea()
  slideSection(animator, area, 'general', 'themes', { enabled: true, duration: 350 })
  expect(area.hasAttribute('data-sliding')).toBe(true)
  complete()
  expect(area.hasAttribute('data-sliding')).toBe(false)
})

test('a duration of 0 slides over 0.3 s a half', () => {
  const { animator, steps } = recordingAnimator()
  slideSection(animator, newArea(), 'general', 'mw', { enabled: true, duration: 0 })
  expect(steps.filter(([kind]) => kind === 'to').map(([, vars]) => vars.duration)).toEqual([0.3, 0.3])
})

test.each([
  ['animations are off', { enabled: false, duration: 350 }, newArea()],
  ['there is no area', { enabled: true, duration: 350 }, null],
])('the new section shows at once when %s', (_, animation, target) => {
  const { animator, steps } = recordingAnimator()
  slideSection(animator, target, 'general', 'storage', animation)
  expect(steps).toEqual([])
  expect(target?.hasAttribute('data-sliding')).not.toBe(true)
})
