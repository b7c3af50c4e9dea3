import type { ThemeColors } from '@/services/theme/themeTypes'
import { fadedOrEmpty } from './effectColors'
import { randomIn, type RandomSource } from './randomSource'

// Rising embers: elements that rise, drift and fade along the `rise` keyframes below. A style-sheet
// animation would redraw the window at every display frame; a few times a second is enough for
// embers this small, so the page sets each one's place and opacity at its own pace.

export interface Ember {
  id: number
  /** Percent of the width. */
  left: number
  /** px. */
  size: number
  /** s. */
  duration: number
  /** s. */
  delay: number
}

export const EMBER_COUNT = 50

export function buildEmbers(random: RandomSource): Ember[] {
  return Array.from({ length: EMBER_COUNT }, (_, id) => ({
    id,
    left: randomIn(random, 0, 100),
    size: randomIn(random, 2, 6),
    duration: randomIn(random, 5, 10),
    delay: randomIn(random, 0, 5),
  }))
}

/** The embers' radial gradient: primary at the centre, the primary button colour half way. */
export function emberBackground(colors: ThemeColors): string {
  const inner = fadedOrEmpty(colors.universal?.primary, 0.8)
  const middle = fadedOrEmpty(colors.button?.primary?.backgroundColor, 0.8)
  return `radial-gradient(circle, ${inner} 0%, ${middle} 50%, transparent 100%)`
}

export function emberStyle(ember: Ember): Record<string, string> {
  return {
    left: `${ember.left}%`,
    width: `${ember.size}px`,
    height: `${ember.size}px`,
  }
}

interface RiseKey {
  /** Part of the ember's duration. */
  at: number
  opacity: number
  /** vh. */
  y: number
  /** px. */
  x: number
  scale: number
}

/**
 * The `rise` keyframes: opacity 0, 1 at 10 %, 0.8 at 90 %, 0; rising half the height by the middle
 * (20 px right, scale 1.2) and 110 % by the end (10 px left, scale 0.5). Every key holds every value,
 * the ones a key did not name taken on the straight line between its neighbours.
 */
export const RISE: readonly RiseKey[] = [
  { at: 0, opacity: 0, y: 0, x: 0, scale: 1 },
  { at: 0.1, opacity: 1, y: -10, x: 4, scale: 1.04 },
  { at: 0.5, opacity: 0.9, y: -50, x: 20, scale: 1.2 },
  { at: 0.9, opacity: 0.8, y: -98, x: -4, scale: 0.64 },
  { at: 1, opacity: 0, y: -110, x: -10, scale: 0.5 },
]

/** Where the ember is SECONDS after the embers were built: linear, repeated forever, after its delay. */
export function emberLook(ember: Ember, seconds: number): { opacity: string; transform: string } {
  // Before its delay an ember waits unmoved, below the layer's bottom edge.
  if (seconds < ember.delay) return { opacity: '', transform: '' }
  const part = ((seconds - ember.delay) % ember.duration) / ember.duration
  const next = Math.max(1, RISE.findIndex((key) => key.at > part))
  const [a, b] = [RISE[next - 1], RISE[next]]
  const f = (part - a.at) / (b.at - a.at)
  const mix = (from: number, to: number) => +(from + (to - from) * f).toFixed(3)
  return {
    opacity: String(mix(a.opacity, b.opacity)),
    transform: `translateY(${mix(a.y, b.y)}vh) translateX(${mix(a.x, b.x)}px) scale(${mix(a.scale, b.scale)})`,
  }
}
