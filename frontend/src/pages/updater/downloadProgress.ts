// The figures the updater window shows while a download runs.

const KIB = 1024
const MIB = 1024 * 1024

export interface Speed {
  value: string
  unit: 'B/s' | 'KB/s' | 'MB/s'
}

/** What shows before the first tick of a download. */
export const INITIAL_SPEED: Speed = { value: '0', unit: 'KB/s' }

/** The speed of BYTES received in one second. */
export function formatSpeed(bytes: number): Speed {
  if (bytes < KIB) return { value: String(Math.trunc(bytes)), unit: 'B/s' }
  if (bytes < MIB) return { value: (bytes / KIB).toFixed(2), unit: 'KB/s' }
  return { value: (bytes / MIB).toFixed(2), unit: 'MB/s' }
}

/** "12.34MB"; an unknown size reads as 0. */
export function formatMegabytes(bytes: number | null): string {
  return `${((bytes ?? 0) / MIB).toFixed(2)}MB`
}

/** DOWNLOADED of TOTAL in percent within 0 and 100, or PREVIOUS while the total is unknown. */
export function progressPercent(downloaded: number, total: number | null, previous: number): number {
  if (total === null || !(total > 0)) return previous
  return Math.min(100, Math.max(0, (downloaded / total) * 100))
}
