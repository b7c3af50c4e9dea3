import { listen } from '@/host/event'
import { danglingDataLink } from '@/host/sql'
import { WINDOW_DESTROYED } from '@/host/window'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { DataClear } from '@/services/DataClear'
import { getAutoGoToLatestData, getDataRetentionDays, getDisplayDetailTime } from '@/services/settings'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { listenClipboardChange } from '../clipboardPipeline'
import { storeFailureNotice } from './lastingNotices'
import {
  detailTimeVisible,
  goToLatestData,
  historyLinkMissing,
  historyUnavailable,
  itemList,
  LIST_ROW_READ,
  pagination,
  searchFilter,
  type MessageBar,
} from './listState'
import { ListenerSet } from './listenerSet'
import { insertItem, loadItems } from './loading'
import { followRemovedRows } from './removedCards'
import { filterIsModified } from './searchToggle'

export const UPDATE_DATA_HISTORY_RESTRICT = 'update-data-history-restrict'
export const UPDATE_AUTO_GO_TO_LATEST_DATA = 'update-auto-go-to-latest-data'
export const UPDATE_CONTENT = 'update-content'
export const RELOAD_ITEMS = 'reload-items'
export const UPDATE_DISPLAY_DETAIL_TIME = 'update-display-detail-time'
export const SEARCH_UPDATE = 'search-update'

type Fields = Record<string, unknown> | null | undefined

const numberOrZero = (value: unknown) => (Number.isFinite(Number(value)) ? Number(value) : 0)
// A missing or falsy value takes the alternative, so a bound of 0 becomes "not set".
const boundOrNull = (value: unknown) => (value ? Number(value) : null)

/** The advanced search's filter replaces the list's, then the list reloads. */
export function applySearchUpdate(payload: Fields): void {
  const p = payload ?? {}
  searchFilter.content = typeof p.text === 'string' && p.text ? p.text : ''
  searchFilter.selectTypes = Array.isArray(p.types) && p.types.length ? p.types.filter((t) => typeof t === 'string') : []
  searchFilter.excludeText = typeof p.excludeText === 'string' && p.excludeText ? p.excludeText : ''
  searchFilter.minLength = boundOrNull(p.minLength)
  searchFilter.maxLength = boundOrNull(p.maxLength)
  searchFilter.startDate = boundOrNull(p.startDate)
  searchFilter.endDate = boundOrNull(p.endDate)
  searchFilter.exactMatch = Boolean(p.exactMatch)
  searchFilter.sortField = typeof p.sortField === 'string' && p.sortField ? p.sortField : 'time'
  searchFilter.sortOrder = typeof p.sortOrder === 'string' && p.sortOrder ? p.sortOrder : 'desc'
  void loadItems(true)
}

/** What the advanced search sends when it is cleared or left. */
const SEARCH_RESET = { text: '', types: [], exactMatch: false, sortField: 'time', sortOrder: 'desc' }

/**
 * The advanced search window went without a word (closed from its title bar): its filter goes with
 * it, as when it is left by Escape. Its own reset has already been applied when nothing is left.
 */
function resetAfterSearchWindow(payload: Fields): void {
  if (payload?.label === 'itemSearch' && filterIsModified()) applySearchUpdate(SEARCH_RESET)
}

async function applyRetentionLimits(payload: Fields): Promise<void> {
  const retention = await DataClear.getInstance()
  retention.setDataRetentionDays(numberOrZero(payload?.dataRetentionDays))
  retention.setMaxHistoryItems(numberOrZero(payload?.maxHistoryItems))
  retention.stopDataClear()
  // startDataClear itself runs only while an age limit is set.
  retention.startDataClear()
}

/** The text editor saved a row: every shown card of it takes the new text. */
async function refreshContent(payload: Fields): Promise<void> {
  const id = parseInt(String(payload?.itemId), 10)
  if (!Number.isFinite(id)) return
  const row = await (await ClipboardDB.getInstance()).getItem(id, LIST_ROW_READ)
  if (!row) return
  for (const entry of itemList.value) {
    if (entry.id !== id) continue
    entry.content = row.content
    entry.content_cut = row.content_cut
    entry.chars = row.chars
  }
}

/** A link's page title came after its card was shown. */
function showLinkTitle(id: number, title: string): void {
  for (const entry of itemList.value) if (entry.id === id) entry.link_title = title
}

let listeners: ListenerSet | undefined

function listenTo<T>(set: ListenerSet, event: string, handler: (payload: T) => void): Promise<void> {
  return set.add(listen<T>(event, (e) => handler(e.payload)))
}

/**
 * Loads the first page and starts following clipboard changes and the settings that shape the list;
 * copies that cannot be stored are reported in MESSAGE. Rejects when the history database does not
 * open: nothing here can work without it.
 */
export async function initListData(message?: MessageBar): Promise<void> {
  disposeListData()
  await openHistory()
  const set = new ListenerSet()
  listeners = set
  try {
    // An older history is indexed for search once its first cards are up.
    void loadItems(true).then(async () => {
      if (!set.isClosed) await (await ClipboardDB.getInstance()).buildSearchIndex()
    })
    await set.add(listenClipboardChange(insertItem, message && storeFailureNotice(message), showLinkTitle))
    await set.add(followRemovedRows())
    await listenTo<Fields>(set, UPDATE_DATA_HISTORY_RESTRICT, (payload) => {
      applyRetentionLimits(payload).catch((err) => logError(`更新数据保留设置失败:${errorText(err)}`))
    })
    if ((await getDataRetentionDays()) > 0) {
      void DataClear.getInstance()
        .then((retention) => !set.isClosed && retention.startDataClear())
        .catch((err) => logError(`初始化剪贴板数据配置失败:${errorText(err)}`))
    }
    await listenTo<Fields>(set, UPDATE_AUTO_GO_TO_LATEST_DATA, (payload) => {
      goToLatestData.value = Boolean(payload?.isGoToLatestData)
    })
    goToLatestData.value = await getAutoGoToLatestData()
    await listenTo<Fields>(set, UPDATE_CONTENT, (payload) => {
      refreshContent(payload).catch((err) => logError(`刷新剪贴板项目内容失败:${errorText(err)}`))
    })
    await listenTo(set, RELOAD_ITEMS, () => void loadItems(true))
    await listenTo<Fields>(set, UPDATE_DISPLAY_DETAIL_TIME, (payload) => {
      detailTimeVisible.value = Boolean(payload?.displayDetailTime)
    })
    detailTimeVisible.value = await getDisplayDetailTime()
    await listenTo<Fields>(set, SEARCH_UPDATE, applySearchUpdate)
    await listenTo<Fields>(set, WINDOW_DESTROYED, resetAfterSearchWindow)
  } catch (err) {
    logError(`初始化剪贴板数据配置失败:${errorText(err)}`)
  }
}

async function openHistory(): Promise<void> {
  try {
    await ClipboardDB.getInstance()
    historyUnavailable.value = false
    historyLinkMissing.value = undefined
  } catch (err) {
    historyUnavailable.value = true
    historyLinkMissing.value = danglingDataLink(err)
    // The footer must not count rows that could not be read.
    pagination.total = 0
    pagination.hasMore = false
    throw err
  }
}

/** Stops following clipboard changes and the list's events, and the retention timer. */
export function disposeListData(): void {
  if (!listeners) return
  listeners.close()
  listeners = undefined
  DataClear.getInstance()
    .then((retention) => retention.stopDataClear())
    .catch(() => undefined)
}
