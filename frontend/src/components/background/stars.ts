import { randomEntry, randomIn, type RandomSource } from './randomSource'

// The twinkling star both star effects draw.

export interface Star {
  x: number
  y: number
  /** Radius unit in px. */
  size: number
  baseAlpha: number
  /** The current alpha; 0 until the first frame. */
  alpha: number
  twinkleSpeed: number
  /** Radians. */
  twinklePhase: number
  /** "r, g, b". */
  color: string
}

export type Range = readonly [number, number]

export interface StarRanges {
  size: Range
  baseAlpha: Range
  twinkleSpeed: Range
}

export function makeStar(random: RandomSource, width: number, height: number, ranges: StarRanges, palette: readonly string[]): Star {
  return {
    x: randomIn(random, 0, width),
    y: randomIn(random, 0, height),
    size: randomIn(random, ...ranges.size),
    baseAlpha: randomIn(random, ...ranges.baseAlpha),
    alpha: 0,
    twinkleSpeed: randomIn(random, ...ranges.twinkleSpeed),
    twinklePhase: randomIn(random, 0, Math.PI * 2),
    color: randomEntry(random, palette),
  }
}

/** One step of the star's twinkle. */
export function twinkle(star: Star, amplitude: number): void {
  star.twinklePhase += star.twinkleSpeed
  star.alpha = star.baseAlpha + Math.sin(star.twinklePhase) * amplitude
}

/** The alpha the star is drawn with: its current one clamped to [0, 1]. */
export function shownAlpha(star: Star): number {
  return Math.min(1, Math.max(0, star.alpha))
}

/** A theme change: every star takes a random entry of the new palette and stays where it is. */
export function recolorStars(stars: Star[], palette: readonly string[], random: RandomSource): void {
  for (const star of stars) star.color = randomEntry(random, palette)
}
