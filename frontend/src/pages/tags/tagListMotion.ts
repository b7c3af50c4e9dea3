import gsap from 'gsap'
import { animationSeconds, animationsOn } from '@/utils/animationTiming'
import type { TagListMotion } from './tagPageState'

type ElementOf = (id: number) => HTMLElement | undefined

function elementsOf(ids: number[], elementOf: ElementOf): HTMLElement[] {
  return ids.map(elementOf).filter((el): el is HTMLElement => el !== undefined)
}

function play(targets: HTMLElement[], vars: gsap.TweenVars): Promise<void> {
  if (!animationsOn() || targets.length === 0) return Promise.resolve()
  return new Promise((resolve) => {
    gsap.to(targets, { ...vars, duration: animationSeconds(), ease: 'power2.in', onComplete: () => resolve() })
  })
}

// An entry that stays after all (a newer search or load replaced the list) gets its look back; an
// entry that left is gone by then.
function restoreLater(targets: HTMLElement[]): void {
  setTimeout(() => gsap.set(targets, { clearProps: 'all' }), 0)
}

/** The entries' leaving animations, over the elements the list panel has drawn. */
export function createTagListMotion(elementOf: ElementOf): TagListMotion {
  return {
    async removeOne(id) {
      const targets = elementsOf([id], elementOf)
      await play(targets, { x: -100, opacity: 0 })
      restoreLater(targets)
    },
    async removeAll(ids) {
      const targets = elementsOf(ids, elementOf)
      await play(targets, { x: -50, opacity: 0, stagger: 0.05 })
      restoreLater(targets)
    },
    async filterOut(ids) {
      const targets = elementsOf(ids, elementOf)
      await play(targets, { height: 0, opacity: 0, marginBottom: 0, paddingTop: 0, paddingBottom: 0 })
      restoreLater(targets)
    },
  }
}

/** New entries slide in from the right, one after another. */
export function enterTagEntries(targets: HTMLElement[]): void {
  if (!animationsOn() || targets.length === 0) return
  gsap.from(targets, { x: 100, opacity: 0, stagger: 0.05, ease: 'power2.out', duration: animationSeconds() })
}
