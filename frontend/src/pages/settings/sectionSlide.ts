import { CONSTANTS } from '@/services/settings/constants'
import type { SectionKey } from './state/settingsPageState'

// The section change: the old section leaves and the new one slides in, from below when the new
// section stands further down the menu, from above otherwise. The area carries `data-sliding`
// while it moves: its controls stand where they stay only once it has gone.

const SLIDE_DISTANCE_PX = 250
const FALLBACK_DURATION_S = 0.3

export type SlideDirection = 'down' | 'up'

/** The part of GSAP the slide uses. */
export interface SlideTimeline {
  to(target: Element, vars: Record<string, unknown>): SlideTimeline
  set(target: Element, vars: Record<string, unknown>): SlideTimeline
}
export interface SlideAnimator {
  set(target: Element, vars: Record<string, unknown>): unknown
  timeline(vars: { onComplete: () => void }): SlideTimeline
}

function menuIndex(key: SectionKey): number {
  return CONSTANTS.MENU.OPTIONS.find((option) => option.key === key)?.index ?? 0
}

export function slideDirection(from: SectionKey, to: SectionKey): SlideDirection {
  return menuIndex(to) > menuIndex(from) ? 'down' : 'up'
}

/** Seconds of each half of the slide. */
export function slideDuration(durationMs: number): number {
  return durationMs / 1000 || FALLBACK_DURATION_S
}

/**
 * Slides AREA in after a change from FROM to TO. Without animations, or without an area, the new
 * section simply shows.
 */
export function slideSection(
  animator: SlideAnimator,
  area: Element | null | undefined,
  from: SectionKey,
  to: SectionKey,
  animation: { enabled: boolean; duration: number },
): void {
  if (!animation.enabled || !area) return
  const d = slideDuration(animation.duration)
  const sign = slideDirection(from, to) === 'down' ? 1 : -1
  animator.set(area, { y: 0, opacity: 0 })
  area.setAttribute('data-sliding', '')
  animator
    .timeline({ onComplete: () => area.removeAttribute('data-sliding') })
    .to(area, { y: -sign * SLIDE_DISTANCE_PX, opacity: 0, duration: d, ease: 'power2.in' })
    .set(area, { y: sign * SLIDE_DISTANCE_PX, opacity: 0 })
    .to(area, { y: 0, opacity: 1, duration: d, ease: 'power2.out' })
}
