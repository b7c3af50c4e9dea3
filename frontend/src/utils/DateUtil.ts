import { currentLanguage, type LabelSection } from '@/services/locale'

// Names, types and times of files: the extension tables with their lookups, the base name of a
// path, and the time formats.
export { formatNow } from './formatNow'
export { formatDuration } from './formatDuration'
export { getFileName } from './fileName'
export * from './fileTypeTables'
export { getArchiveMimeType, getCodeLanguage, getMimeType, getVideoMimeType, isMarkdownFile, isPlainTextFile, isRtfFile } from './fileTypes'

/**
 * How long ago TIME (ms since the epoch) was, in the labels of the list section: "just now" below a
 * minute and for times in the future, else whole minutes, hours or days.
 */
export function formatRelativeTime(
  time: number,
  labels: LabelSection = currentLanguage.value.pages.list,
  now: number = Date.now(),
): string {
  const seconds = Math.floor((now - time) / 1000)
  if (seconds < 60) return labels.justNow ?? ''
  const minutes = Math.floor(seconds / 60)
  if (minutes < 60) return `${minutes} ${labels.minutesAgo ?? ''}`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours} ${labels.hoursAgo ?? ''}`
  return `${Math.floor(hours / 24)} ${labels.daysAgo ?? ''}`
}
