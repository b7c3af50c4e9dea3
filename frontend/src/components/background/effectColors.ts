import { fadeColor, toRgbTriplet } from '@/utils/color'

// Theme colours as the effects use them. A colour that is empty, or that cannot be read, gives the
// effect's own fallback instead of stopping its frame loop.

/** "r, g, b" of the colour, or the fallback triplet. */
export function tripletOr(color: string | undefined, fallback: string): string {
  if (!color) return fallback
  try {
    return toRgbTriplet(color) ?? fallback
  } catch {
    return fallback
  }
}

/** The colour with the given alpha as an rgba() text; empty when there is none to read. */
export function fadedOrEmpty(color: string | undefined, alpha: number): string {
  if (!color) return ''
  try {
    return fadeColor(color, alpha) ?? ''
  } catch {
    return ''
  }
}

export const rgba = (triplet: string, alpha: number): string => `rgba(${triplet}, ${alpha})`
