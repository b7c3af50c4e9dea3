import { invoke } from '@/host/core'
import { listen, type Unlisten } from '@/host/event'
import { DataClear } from '@/services/DataClear'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import type { ClipboardItemRecord, TagRecord } from '@/services/database/records'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { describeChange, readChange, RepeatedReports, type ClipboardChangePayload } from './clipboardChange'
import { LIST_ROW_READ } from './state/listState'
import { oneAtATime, storeClipboardChange } from './storeChange'

/** A history row with its tags, as the list shows it. */
export type PickedItem = Pick<
  ClipboardItemRecord,
  'id' | 'content' | 'copy_time' | 'copy_order' | 'is_topped' | 'top_time' | 'type' | 'file_path' | 'chars' | 'link_title' | 'content_cut'
> & { tags: TagRecord[] }

export type NewItemHandler = (item: PickedItem) => void
/** A stored link's page title came, after its row was handed on. */
export type LinkTitleHandler = (id: number, title: string) => void

/** Told how storing each change went, so the user can hear of copies that are lost. */
export interface StoreOutcome {
  /** A change stored a row or refreshed one. */
  stored(): void
  /** A change could not be stored (or read back). */
  failed(error: unknown): void
}

/** How long after storing a change its row is read back. */
export const PICK_UP_DELAY_MS = 10

export interface ClipboardPipeline {
  /** Handles one `clipboard-change` payload; settles once its row is handed on. Never rejects. */
  handle(payload: unknown): Promise<void>
  /** Stops handing rows on; changes already in hand are still stored. */
  stop(): void
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** Tells the host a change is done with: stored, or never to be. */
function answerStored(changeId: number | undefined): void {
  if (changeId === undefined) return
  invoke('clipboard_change_stored', { change_id: changeId }).catch((err) => logError(`通知剪贴板变化已存储失败:${errorText(err)}`))
}

/**
 * Stores clipboard changes and hands the row each one stored or refreshed to ONNEWITEM. Changes run
 * side by side; a change the system reported twice in a row is stored once. A link is a row at
 * once; its title goes to ONLINKTITLE when it comes.
 */
export function createClipboardPipeline(onNewItem: NewItemHandler, outcome?: StoreOutcome, onLinkTitle?: LinkTitleHandler): ClipboardPipeline {
  const pendingChanges = new RepeatedReports()
  const uploads = oneAtATime()
  let stopped = false
  const titled: LinkTitleHandler = (id, title) => {
    if (!stopped) onLinkTitle?.(id, title)
  }

  async function handle(payload: unknown): Promise<void> {
    const change = readChange(payload)
    if (change.save_error !== undefined) {
      // The watcher read a picture it could not save: the user hears of it as of a text not stored.
      logError(`处理剪贴板事件失败:${change.save_error}`)
      outcome?.failed(new Error(change.save_error))
      answerStored(change.change_id)
      return
    }
    if (!pendingChanges.add(change)) {
      logInfo(`触发重复复制，忽略本次内容：${describeChange(change)}`)
      answerStored(change.change_id)
      return
    }
    let answered = false
    try {
      const db = await ClipboardDB.getInstance()
      const touchedId = await storeClipboardChange(change, db, { uploads, onLinkTitle: titled })
      // Stored: the host need not keep it for a later start, whatever the read back does.
      answerStored(change.change_id)
      answered = true
      if (touchedId !== undefined) outcome?.stored()
      logInfo('剪贴板内容保存完成')
      await delay(PICK_UP_DELAY_MS)
      await pickUp(db, change, touchedId)
    } catch (err) {
      // The change is lost unless it was stored: the line says which, by type and size.
      logError(`处理剪贴板事件失败:${errorText(err)}：${describeChange(change)}`)
      outcome?.failed(err)
      // A change that cannot be stored now is not kept for later either: it would fail again.
      if (!answered) answerStored(change.change_id)
    } finally {
      pendingChanges.delete(change)
    }
  }

  // The row this change touched, read by its id: by then later changes may have stored newer rows.
  // A change that stored nothing hands on the newest row.
  async function pickUp(db: ClipboardDB, change: ClipboardChangePayload, touchedId: number | undefined): Promise<void> {
    const id = touchedId ?? (await db.getLatestItem())[0]?.id
    const row = id !== undefined ? await db.getItem(id, LIST_ROW_READ) : undefined
    if (touchedId !== undefined && !row) await logTakenAtOnce(change)
    if (row && !stopped) onNewItem(pickFields(row))
    logInfo('剪贴板内容保存完成，更新复制状态')
  }

  return {
    handle,
    stop: () => {
      stopped = true
    },
  }
}

function pickFields(row: ClipboardItemRecord): PickedItem {
  return {
    id: row.id,
    content: row.content,
    copy_time: row.copy_time,
    copy_order: row.copy_order,
    is_topped: row.is_topped,
    top_time: row.top_time,
    type: row.type,
    file_path: row.file_path,
    chars: row.chars,
    link_title: row.link_title,
    content_cut: row.content_cut,
    tags: row.tags ?? [],
  }
}

/**
 * A copy whose row the retention pass of its own insert deleted: timed before the age limit (a
 * copy kept from a run whose clock said 1970). The user never saw it, so the log says which copy
 * went, and by what limits.
 */
async function logTakenAtOnce(change: ClipboardChangePayload): Promise<void> {
  let limits = ''
  try {
    const retention = await DataClear.getInstance()
    limits = `，保留时长：${retention.dataRetentionDays}天，保留条数：${retention.maxHistoryItems}条`
  } catch {
    // the limits are unknown: the line says the rest
  }
  const time = change.copy_time === undefined ? '未知' : new Date(change.copy_time).toISOString()
  logInfo(`剪贴板内容存储后即被历史数据清理删除，复制时间：${time}${limits}：${describeChange(change)}`)
}

/**
 * Starts storing this window's clipboard changes; ONNEWITEM gets the newest row after each change,
 * OUTCOME hears how each was stored, ONLINKTITLE the titles of links as they come. Answers the
 * function that stops listening.
 */
export async function listenClipboardChange(onNewItem: NewItemHandler, outcome?: StoreOutcome, onLinkTitle?: LinkTitleHandler): Promise<Unlisten> {
  const pipeline = createClipboardPipeline(onNewItem, outcome, onLinkTitle)
  const unlisten = await listen('clipboard-change', (event) => void pipeline.handle(event.payload))
  // The watcher started before this page: what it read meanwhile comes now, ahead of later copies.
  try {
    await invoke<number>('deliver_clipboard_changes', {})
  } catch (err) {
    unlisten()
    throw err
  }
  logInfo('剪贴板监听服务已启动')
  return () => {
    unlisten()
    pipeline.stop()
  }
}
