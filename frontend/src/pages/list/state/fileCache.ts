import { listen } from '@/host/event'
import { exists, readDir } from '@/host/fs'
import { getDisplayThumbnailImage } from '@/services/settings'
import { getFileName } from '@/utils/fileName'
import { fileExistCache, folderCache, thumbnailVisible } from './listState'
import { ListenerSet } from './listenerSet'

// Which paths of the shown file and image rows exist, and which are folders. Cards read the maps on
// every render, so the checks run here, in the background, and again every minute.

export const FILE_EXIST_REFRESH_MS = 60_000
export const UPDATE_DISPLAY_THUMBNAIL_IMAGE = 'update-display-thumbnail-image'

function checkExists(path: string): void {
  exists(path)
    .then((found) => void fileExistCache.set(path, found))
    .catch(() => undefined)
}

/** Records one path (an image row's). A name without "." is also tried as a folder. */
export function cacheFilePath(path: string): void {
  if (!path) return
  checkExists(path)
  if (!getFileName(path).includes('.')) {
    readDir(path)
      .then(() => void folderCache.set(path, true))
      .catch(() => undefined)
  }
}

/** The paths of a `file` row's JSON array text; nothing for an empty or unreadable value. */
export function filePathList(filePath: string | null | undefined): string[] {
  if (!filePath) return []
  try {
    const parsed: unknown = JSON.parse(filePath)
    return Array.isArray(parsed) ? parsed.filter((path): path is string => typeof path === 'string') : []
  } catch {
    return []
  }
}

/** Records every path of a `file` row. */
export function cacheFilePaths(filePath: string | null | undefined): void {
  for (const path of filePathList(filePath)) cacheFilePath(path)
}

export function forgetFilePath(path: string): void {
  fileExistCache.delete(path)
  folderCache.delete(path)
}

/** Records the paths of a row that has just become visible. */
export function cacheRowPaths(row: { type: string; file_path: string | null }): void {
  if (row.type === 'file') cacheFilePaths(row.file_path)
  else if (row.type === 'image' && row.file_path) cacheFilePath(row.file_path)
}

let refreshTimer: ReturnType<typeof setInterval> | undefined
let listeners: ListenerSet | undefined

function refreshAll(): void {
  for (const path of [...fileExistCache.keys()]) checkExists(path)
}

export async function startFileExistRefresh(): Promise<void> {
  stopFileExistRefresh()
  const mine = new ListenerSet()
  listeners = mine
  thumbnailVisible.value = await getDisplayThumbnailImage()
  if (mine.isClosed) return
  refreshTimer = setInterval(refreshAll, FILE_EXIST_REFRESH_MS)
  await mine.add(
    listen<{ displayThumbnailImage?: unknown }>(UPDATE_DISPLAY_THUMBNAIL_IMAGE, (event) => {
      thumbnailVisible.value = Boolean(event.payload?.displayThumbnailImage)
    }),
  )
}

export function stopFileExistRefresh(): void {
  listeners?.close()
  listeners = undefined
  if (refreshTimer !== undefined) clearInterval(refreshTimer)
  refreshTimer = undefined
}
