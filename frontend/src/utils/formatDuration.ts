const two = (n: number) => String(n).padStart(2, '0')

/**
 * SECONDS as minutes:seconds, "01:05" for 65.9: whole minutes without a wrap into hours
 * ("100:00"), fractions cut. A length not known yet (NaN, Infinity) reads "00:00".
 */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '00:00'
  return `${two(Math.floor(seconds / 60))}:${two(Math.floor(seconds % 60))}`
}
