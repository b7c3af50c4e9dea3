import { isRef } from 'vue'
import { emit } from '@/host/event'
import { exists } from '@/host/fs'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { copiedBefore } from '@/services/database/copyOrder'
import type { TagRecord } from '@/services/database/records'
import { currentLanguage, type LanguageState } from '@/services/locale'
import { errorText } from '@/utils/errorText'
import { openLink } from '@/utils/LinkUtil'
import { logError } from '@/utils/quietLog'
import { writeFilesToClipboard, writeItemToClipboard } from '../clipboardWrite'
import { filePathList, forgetFilePath, pathsExist } from './fileCache'
import { hideMainWindow } from './hideMainWindow'
import {
  autoHideEnabled,
  busyItemId,
  fileExistCache,
  itemList,
  LIST_ROW_READ,
  PAGE_SIZE,
  pagination,
  type LanguageSource,
  type ListItem,
  type MessageBar,
} from './listState'
import { loadItems, recountItems } from './loading'
import { isOnTop } from './placement'

export const UPDATE_BIND_QUANTITY = 'update-bind-quantity'

/** A card's inner action holds its row this long after it ends, so the card's copy that follows skips it. */
export const BUSY_HOLD_MS = 20
/** The card's double-click copy waits this long, so an inner action can mark the row busy first. */
export const COPY_DELAY_MS = 10

function listLabels(language: LanguageSource = currentLanguage): Record<string, any> {
  const state: LanguageState = isRef(language) ? language.value : language
  return state.pages?.list ?? {}
}

function label(key: string, language?: LanguageSource): string {
  const text = listLabels(language)[key]
  return typeof text === 'string' ? text : ''
}

function menuLabel(key: string): string {
  const text = listLabels().menu?.[key]
  return typeof text === 'string' ? text : ''
}

function releaseBusy(): void {
  setTimeout(() => {
    busyItemId.value = undefined
  }, BUSY_HOLD_MS)
}

/**
 * Where the row ID is shown now: at INDEX when it is still there, else wherever it went (rows may
 * have been placed or loaded while the action waited); -1 when it is gone.
 */
function currentIndex(id: number, index: number): number {
  const list = itemList.value
  if (list[index]?.id === id) return index
  return list.findIndex((entry) => entry.id === id)
}

export async function topItem(id: number, index: number): Promise<void> {
  busyItemId.value = id
  try {
    const db = await ClipboardDB.getInstance()
    // A failed update (logged by the data layer) leaves the list as the database has it.
    if (!(await db.toggleTopClipboardItem(id, true))) return
    const row = await db.getItem(id, LIST_ROW_READ)
    if (!row) return
    const at = currentIndex(id, index)
    if (at < 0) return
    const list = itemList.value
    // Above cards the list let go of, the row is read again when scrolled back to.
    if (pagination.hasEarlier) list.splice(at, 1)
    else if (at === 0) list.splice(0, 1, row)
    else {
      list.splice(at, 1)
      list.unshift(row)
    }
  } finally {
    releaseBusy()
  }
}

export async function untopItem(id: number, index: number): Promise<void> {
  busyItemId.value = id
  try {
    const db = await ClipboardDB.getInstance()
    if (!(await db.toggleTopClipboardItem(id, false))) return
    const row = await db.getItem(id, LIST_ROW_READ)
    const at = currentIndex(id, index)
    if (at < 0) return
    const list = itemList.value
    if (row && list.length === 1) {
      list.splice(0, 1, row)
      return
    }
    // The entry being taken off is still marked on top here, so it is skipped like the others.
    const mark = row ? list.findIndex((entry) => !isOnTop(entry) && copiedBefore(entry, row)) : -1
    list.splice(at, 1)
    // Before the first card while the list let go of those above it, the row belongs among them.
    const aboveShown = pagination.hasEarlier && mark === (at === 0 ? 1 : 0)
    if (mark >= 0 && row && !aboveShown) list.splice(mark > at ? mark - 1 : mark, 0, row)
  } finally {
    releaseBusy()
  }
}

/** Rejects with "标签不存在" when the tag was deleted meanwhile; the list is then unchanged. */
export async function bindTag(row: ListItem, index: number, tag: TagRecord, message: MessageBar): Promise<void> {
  const db = await ClipboardDB.getInstance()
  await db.bindItemToTag(row.id, tag.id)
  const at = currentIndex(row.id, index)
  const entry = at >= 0 ? itemList.value[at] : undefined
  if (entry) {
    entry.tags ??= []
    if (!entry.tags.some((bound) => bound.id === tag.id)) entry.tags.push(tag)
  }
  message.success(label('bindSuccessMsg'))
  void emit(UPDATE_BIND_QUANTITY).catch(() => undefined)
}

export async function unbindTag(row: ListItem, tag: TagRecord, index: number, language: LanguageSource, message: MessageBar): Promise<void> {
  busyItemId.value = row.id
  try {
    const db = await ClipboardDB.getInstance()
    if (!(await db.deleteClipboardItemTag(row.id, tag.id))) return
    const at = currentIndex(row.id, index)
    const entry = at >= 0 ? itemList.value[at] : undefined
    if (entry?.tags) entry.tags = entry.tags.filter((bound) => bound.id !== tag.id)
    message.success(label('unBindSuccessMsg', language))
    void emit(UPDATE_BIND_QUANTITY).catch(() => undefined)
  } finally {
    releaseBusy()
  }
}

export async function deleteItem(row: ListItem, index: number, language: LanguageSource, message: MessageBar): Promise<void> {
  busyItemId.value = row.id
  try {
    const db = await ClipboardDB.getInstance()
    // Still stored: the card stays, and no success is claimed.
    if (!(await db.deleteClipboardItem(row.id))) return
    const at = currentIndex(row.id, index)
    if (at >= 0) itemList.value.splice(at, 1)
    if (row.type === 'file' && row.file_path) {
      const paths = row.file_path.startsWith('[') ? filePathList(row.file_path) : [row.file_path]
      paths.forEach(forgetFilePath)
    }
    message.success(label('deleteSuccessMsg', language))
    void recountItems()
    // Keep the list from running short while rows remain.
    if (itemList.value.length < PAGE_SIZE) void loadItems(false)
  } finally {
    releaseBusy()
  }
}

/** Exists now and was known to exist: the cache alone may be a minute old. */
async function fileIsThere(path: string): Promise<boolean> {
  if (fileExistCache.get(path) !== true) return false
  return exists(path).catch(() => false)
}

async function reportCopy(written: Promise<boolean>, message: MessageBar, language?: LanguageSource): Promise<void> {
  let ok = false
  try {
    ok = await written
  } catch (err) {
    logError(`复制到剪贴板失败:${errorText(err)}`)
  }
  if (!ok) {
    message.error(label('copyFailedMsg', language))
    return
  }
  message.success(label('copySuccessMsg', language))
  if (autoHideEnabled.value) await hideMainWindow().catch(() => undefined)
}

/**
 * The paths that exist now, checked in one call, leaving out those known to be missing. A card
 * checks only the files it shows, so the others of a long list are known from this check alone.
 */
async function presentFiles(paths: string[]): Promise<string[]> {
  const present = await pathsExist(paths)
  return paths.filter((path, i) => present[i] === true && fileExistCache.get(path) !== false)
}

/** The row with its whole text: a shown row may hold only the head of a long one. */
export async function wholeRow(row: ListItem): Promise<ListItem> {
  if (!row.content_cut) return row
  const whole = await (await ClipboardDB.getInstance()).getItem(row.id)
  // Gone meanwhile: copying its head would put a cut text on the clipboard.
  if (!whole) throw new Error(`条目不存在: ${row.id}`)
  return whole
}

async function copyNow(row: ListItem, message: MessageBar): Promise<void> {
  if (busyItemId.value === row.id) return
  if (row.type === 'file') {
    return reportCopy(presentFiles(filePathList(row.file_path)).then(writeFilesToClipboard), message)
  }
  return reportCopy(wholeRow(row).then(writeItemToClipboard), message)
}

/** Copies the row back to the clipboard; the work starts a moment later (see COPY_DELAY_MS). */
/** Opens the row's link; the page says so when nothing on the system could open it. */
export async function openItemLink(row: ListItem, message: MessageBar, language?: LanguageSource): Promise<void> {
  const whole = await wholeRow(row)
  if (!(await openLink(whole.content ?? ''))) message.error(label('openLinkFailedMsg', language))
}

export function copyItem(row: ListItem, message: MessageBar): Promise<void> {
  return new Promise((resolve) => {
    setTimeout(() => void copyNow(row, message).finally(resolve), COPY_DELAY_MS)
  })
}

/** Copies one file of a file row, when it is known to exist and still does. */
export async function copySingleFile(itemId: number, path: string, message: MessageBar, language: LanguageSource): Promise<void> {
  try {
    if (!path) return
    busyItemId.value = itemId
    if (await fileIsThere(path)) await reportCopy(writeFilesToClipboard([path]), message, language)
    else message.error(label('fileNotExistCopyFailedMsg', language))
  } finally {
    releaseBusy()
  }
}

export function isTagBound(itemId: number, tagId: number): boolean {
  const entry = itemList.value.find((row) => row.id === itemId)
  return entry?.tags?.some((tag) => tag.id === tagId) ?? false
}

/** Deletes the whole history; the footer counts nothing from then on. */
export async function clearAllData(message: MessageBar): Promise<void> {
  try {
    const db = await ClipboardDB.getInstance()
    await db.clearAllItems()
    itemList.value = []
    pagination.total = 0
    pagination.hasEarlier = false
    message.success(menuLabel('clearDataSuccessMsg'))
  } catch {
    message.error(menuLabel('clearDataFailedMsg'))
  }
}
