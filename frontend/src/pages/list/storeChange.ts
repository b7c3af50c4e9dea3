import type { ClipboardDB } from '@/services/database/ClipboardDB'
import { isCodeTextInSteps } from '@/utils/codeText'
import { isImageFile } from '@/utils/fileTypes'
import { fetchPageTitle, isLink } from '@/utils/LinkUtil'
import { logInfo } from '@/utils/quietLog'
import type { ClipboardChangePayload } from './clipboardChange'

type HistoryWriter = Pick<
  ClipboardDB,
  'getContentExist' | 'getFileExist' | 'refreshItemTime' | 'saveClipboardItem' | 'saveOrRefreshText' | 'updateLinkTitle'
>

/** Runs one large piece of work after the ones before it. */
export type OneAtATime = <T>(work: () => Promise<T>) => Promise<T>

/** A queue of work run one after the other, whatever each one's outcome. */
export function oneAtATime(): OneAtATime {
  let last: Promise<unknown> = Promise.resolve()
  return (work) => {
    const next = last.then(work, work)
    last = next.catch(() => undefined)
    return next
  }
}

const asItComes: OneAtATime = (work) => work()

export interface StoreOptions {
  /** Runs each change's trip to the database. */
  uploads?: OneAtATime
  /** Hears a new link row's page title once it is written into the row. */
  onLinkTitle?: (id: number, title: string) => void
}

const REFRESHED_FILE = '[数据库进程] 有查询到相同文件内容的记录，覆盖复制时间'
const REFRESHED_PICTURE = '[数据库进程] 有查询到相同图片内容的记录，覆盖复制时间'

/** When a change was copied, and whether its row may hold it already (see refreshItemTime). */
export interface CopyMoment {
  copyTime: number
  onlyIfNewer: boolean
}

/**
 * Refreshes the row already holding FILEPATH as TYPE as a repeat copied at COPIED (logging
 * REFRESHED), or stores a new one copied then; answers that row's id.
 */
export async function saveOrRefreshFile(
  filePath: string,
  type: string,
  db: HistoryWriter,
  copied: CopyMoment = { copyTime: Date.now(), onlyIfNewer: false },
  refreshed = REFRESHED_FILE,
): Promise<number | undefined> {
  if (!filePath) return undefined
  const id = await db.getFileExist(filePath, type)
  if (id !== undefined) {
    await db.refreshItemTime(id, copied.copyTime, copied.onlyIfNewer)
    logInfo(refreshed)
    return id
  }
  return db.saveClipboardItem(filePath, type, null, copied.copyTime)
}

/**
 * Stores one change as a history row copied at the time the watcher read it, or refreshes the row
 * it repeats to that time and to the top of the copy order (a change the page may have stored
 * already does so only when it is newer than the row). Answers the id of the row it stored or refreshed, undefined when it
 * stored nothing. Rejects on a bad file list or a database error. UPLOADS runs each change's trip to
 * the database: one at a time, a burst of large texts does not hold up the page's other calls
 * behind all of them at once, and a check never runs beside another's insert (A, B, A of a file
 * list is two rows however long the database takes). A new link is a row at once; its page title
 * is written into it when it comes.
 */
export async function storeClipboardChange(
  change: ClipboardChangePayload,
  db: HistoryWriter,
  { uploads = asItComes, onLinkTitle }: StoreOptions = {},
): Promise<number | undefined> {
  const copied = { copyTime: change.copy_time ?? Date.now(), onlyIfNewer: change.delivered_before === true }
  switch (change.type) {
    case 'text':
      return storeText(change.content ?? '', db, copied, uploads, onLinkTitle)
    case 'file':
      return storeFiles(change.file_path ?? '', db, copied, uploads)
    case 'image':
      return uploads(() => saveOrRefreshFile(change.file_path ?? '', 'image', db, copied))
    default:
      return undefined
  }
}

const REFRESHED_TEXT = '[数据库进程] 有查询到相同文本内容的记录，覆盖复制时间'

async function storeText(
  text: string,
  db: HistoryWriter,
  copied: CopyMoment,
  uploads: OneAtATime,
  onLinkTitle?: (id: number, title: string) => void,
): Promise<number | undefined> {
  if (!text) return undefined
  const link = isLink(text)
  // The check and the insert in one call: a text of megabytes crosses the bridge once. A repeat
  // keeps the type it was first given (a repeated link fetches no title).
  const { id, refreshed } = await uploads(async () => {
    const type = link ? 'link' : (await isCodeTextInSteps(text)) ? 'code' : 'text'
    return db.saveOrRefreshText(text, type, copied.copyTime, copied.onlyIfNewer)
  })
  if (refreshed) logInfo(REFRESHED_TEXT)
  else if (link) void writeTitleWhenItComes(text, id, db, onLinkTitle)
  return id
}

/** Offline, a slow site or none at all: the link stays a row without a title. */
async function writeTitleWhenItComes(
  link: string,
  id: number,
  db: HistoryWriter,
  onLinkTitle?: (id: number, title: string) => void,
): Promise<void> {
  const title = await fetchPageTitle(link).catch(() => null)
  if (title === null) return
  if (await db.updateLinkTitle(id, title)) onLinkTitle?.(id, title)
}

async function storeFiles(fileList: string, db: HistoryWriter, copied: CopyMoment, uploads: OneAtATime): Promise<number | undefined> {
  const paths = parsePaths(fileList)
  // One copied picture is kept as an image row under its plain path.
  if (paths.length === 1 && isImageFile(paths[0])) return uploads(() => saveOrRefreshFile(paths[0], 'image', db, copied, REFRESHED_PICTURE))
  // The JSON text itself is the row's identity: the same files in another order are another row.
  return uploads(() => saveOrRefreshFile(fileList, 'file', db, copied))
}

function parsePaths(fileList: string): string[] {
  let parsed: unknown
  try {
    parsed = JSON.parse(fileList)
  } catch {
    // The parser's own message would quote the copied paths into the log.
    throw new Error('文件列表不是有效的JSON数组')
  }
  if (!Array.isArray(parsed) || !parsed.every((path) => typeof path === 'string')) {
    throw new Error('文件列表不是有效的JSON数组')
  }
  return parsed
}
