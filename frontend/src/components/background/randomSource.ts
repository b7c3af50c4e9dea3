// Every random draw of the background effects goes through one replaceable source, so a test can
// seed it and check what the effects build.

/** Answers a number in [0, 1). */
export type RandomSource = () => number

let source: RandomSource = Math.random

/** The source the effects draw from. */
export const backgroundRandom: RandomSource = () => source()

/** Replaces the source; no argument restores Math.random. */
export function setBackgroundRandom(next: RandomSource = Math.random): void {
  source = next
}

/** A uniform draw from [min, max). */
export function randomIn(random: RandomSource, min: number, max: number): number {
  return min + random() * (max - min)
}

export function randomEntry<T>(random: RandomSource, entries: readonly T[]): T {
  return entries[Math.floor(random() * entries.length)]
}
