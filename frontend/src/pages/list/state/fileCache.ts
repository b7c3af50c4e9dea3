import { invoke } from '@/host/core'
import { listen } from '@/host/event'
import { readDir } from '@/host/fs'
import { getDisplayThumbnailImage } from '@/services/settings'
import { getFileName } from '@/utils/fileName'
import { fileExistCache, folderCache, itemList, thumbnailVisible } from './listState'
import { ListenerSet } from './listenerSet'

// Which paths of the shown file and image rows exist, and which are folders. Cards read the maps on
// every render, so the checks run here, in the background, and again every minute. A file row may
// list thousands of files: its card shows the first MAX_FILE_TILES, and only those are checked,
// all paths of a load or a refresh in one call.

export const FILE_EXIST_REFRESH_MS = 60_000
export const UPDATE_DISPLAY_THUMBNAIL_IMAGE = 'update-display-thumbnail-image'
export const MAX_FILE_TILES = 100

type PathRow = { type: string; file_path: string | null }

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

/** The paths a file card shows as tiles. */
export function shownTilePaths(filePath: string | null | undefined): string[] {
  return filePathList(filePath).slice(0, MAX_FILE_TILES)
}

/** Whether each path exists now, in one call: true, false, or null where that could not be found out. */
export async function pathsExist(paths: readonly string[]): Promise<(boolean | null)[]> {
  if (paths.length === 0) return []
  return invoke<(boolean | null)[]>('check_paths_exist', { paths })
}

/** Records the existence of PATHS; a path that could not be checked keeps what was known of it. */
function checkExistence(paths: readonly string[]): void {
  const unique = [...new Set(paths)]
  pathsExist(unique)
    .then((found) => {
      unique.forEach((path, i) => {
        const exists = found[i]
        // Setting an unchanged value redraws nothing.
        if (typeof exists === 'boolean') fileExistCache.set(path, exists)
      })
    })
    .catch(() => undefined)
}

/** The paths that ROW shows: the first tiles of a file row, an image row's picture. */
function shownPaths(row: PathRow): string[] {
  if (row.type === 'file') return shownTilePaths(row.file_path)
  if (row.type === 'image' && row.file_path) return [row.file_path]
  return []
}

/** Records the paths of rows that have just become visible. A name without "." is also tried as a folder. */
export function cacheRowPaths(rows: readonly PathRow[]): void {
  const paths = rows.flatMap(shownPaths).filter((path) => path !== '')
  if (paths.length === 0) return
  checkExistence(paths)
  for (const path of paths) {
    if (getFileName(path).includes('.')) continue
    readDir(path)
      .then(() => void folderCache.set(path, true))
      .catch(() => undefined)
  }
}

export function forgetFilePath(path: string): void {
  fileExistCache.delete(path)
  folderCache.delete(path)
}

let refreshTimer: ReturnType<typeof setInterval> | undefined
let listeners: ListenerSet | undefined

// The shown rows' paths again; folder flags are not checked again.
function refreshShown(): void {
  const paths = itemList.value.flatMap(shownPaths).filter((path) => path !== '')
  if (paths.length > 0) checkExistence(paths)
}

export async function startFileExistRefresh(): Promise<void> {
  stopFileExistRefresh()
  const mine = new ListenerSet()
  listeners = mine
  thumbnailVisible.value = await getDisplayThumbnailImage()
  if (mine.isClosed) return
  refreshTimer = setInterval(refreshShown, FILE_EXIST_REFRESH_MS)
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
