import { faVolumeHigh, faVolumeLow, faVolumeOff, type IconDefinition } from '@fortawesome/free-solid-svg-icons'

/** The stops of the speed slider; it stops nowhere else. */
export const SPEED_MARKS = [0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4, 5] as const

export const speedSliderMarks: Record<number, string> = Object.fromEntries(SPEED_MARKS.map((mark) => [mark, '']))

/** The volume as a whole percentage, cut, not rounded. */
export function volumePercent(volume: number): number {
  return Math.trunc(volume * 100)
}

export function volumeIcon(volume: number): IconDefinition {
  const percent = volumePercent(volume)
  if (percent > 50) return faVolumeHigh
  if (percent > 0) return faVolumeLow
  return faVolumeOff
}
