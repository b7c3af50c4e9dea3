import type { ThemeColors } from '@/services/theme/themeTypes'
import { fadedOrEmpty } from './effectColors'
import { randomIn, type RandomSource } from './randomSource'

// Rising embers: elements moved by the style sheet's `rise` keyframes alone.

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
    animationDuration: `${ember.duration}s`,
    animationDelay: `${ember.delay}s`,
  }
}
