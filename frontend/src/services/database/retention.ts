import { deleteFile } from '@/utils/deleteFile'
import { getFileName } from '@/utils/fileName'
import { pathInsideFolder } from '@/utils/pathGuard'
import { isSavedImageName } from '@/utils/savedImageName'
import { retentionSettings } from '../retentionSettings'

/**
 * NOW moved back by DAYS calendar days at the same local clock time, in ms since the epoch. Across
 * a daylight-saving change this is not DAYS × 24 h.
 */
export function expiryCutoff(days: number, now: Date): number {
  const cutoff = new Date(now.getTime())
  cutoff.setDate(cutoff.getDate() - days)
  return cutoff.getTime()
}

/**
 * Deletes the files of expired image rows that the program saved itself: those inside the image
 * folder once `..` and links are resolved, and named as the program names its images. Any other
 * file (a picture the user copied as a file, or put into the image folder) stays.
 */
export async function deleteSavedImages(paths: string[]): Promise<void> {
  if (paths.length === 0) return
  const folder = await retentionSettings().getImageFolder()
  for (const path of paths) {
    const inside = await pathInsideFolder(path, folder)
    if (inside && isSavedImageName(getFileName(inside, '/'))) await deleteFile(inside)
  }
}
