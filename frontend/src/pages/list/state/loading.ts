import { nextTick } from 'vue'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { testsText } from '@/services/database/searchStatements'
import { animationSettings } from '@/services/theme'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { cacheRowPaths } from './fileCache'
import {
  goToLatestData,
  itemList,
  LIST_ROW_READ,
  MAX_SHOWN_CARDS,
  PAGE_SIZE,
  pagination,
  searchFilter,
  tagFilter,
  type ListItem,
} from './listState'
import { newestCopiesFirst, passesFilter, placeRow } from './placement'
import { keepingView } from './viewAnchor'

// Every reset starts a new generation; a page answered for an older one is dropped, so a slow
// query for the previous filter never fills the list of the current one.
let generation = 0
let runningGeneration: number | undefined
// Rows placed while the reset load of this generation runs: its page may have been read before
// they were stored.
let resetGeneration: number | undefined
let placedDuringReset: ListItem[] = []
// The current filter's count failed: pages go on until one comes short, as before a total is known.
let totalUnknown = false

/** Loads the first page (RESET) or the page after the last shown row. */
export async function loadItems(reset = true): Promise<void> {
  if (reset) {
    generation++
    resetGeneration = generation
    placedDuringReset = []
    itemList.value = []
    pagination.hasMore = true
    pagination.hasEarlier = false
    pagination.total = 0
    totalUnknown = false
  }
  if (!pagination.hasMore) return
  // A reset replaces a running load; anything else waits for it to end.
  if (pagination.isLoading && !reset) return

  const mine = generation
  runningGeneration = mine
  pagination.isLoading = true
  try {
    const shown = itemList.value
    searchFilter.pageSize = PAGE_SIZE
    searchFilter.tagId = tagFilter.selectedTagId
    searchFilter.lastItemId = shown.length > 0 ? shown[shown.length - 1].id : undefined
    const db = await ClipboardDB.getInstance()
    // The cards show as soon as their page is read; the total, which can take longer, follows. A
    // later page counts nothing: the total the first one counted is kept up as rows come and go.
    let showing: Promise<ListItem[]> | undefined
    const show = (items: ListItem[]) => (showing ??= showPage(items, reset))
    const wanted = () => mine === generation && (reset || showing === undefined)
    const page = await db.searchItems({ ...searchFilter, firstItemId: undefined }, LIST_ROW_READ, wanted, (items) => {
      if (mine === generation) void show(items as ListItem[])
    })
    if (mine !== generation) return
    const rows = await show(page.items as ListItem[])
    if (mine !== generation) return
    if (reset) {
      totalUnknown = page.total === undefined
      pagination.total = page.total ?? 0
    }
    pagination.hasMore = rows.length >= PAGE_SIZE && (pagination.hasEarlier || totalUnknown || itemList.value.length < pagination.total)
  } catch (err) {
    logError(`加载剪贴板项目失败:${errorText(err)}`)
  } finally {
    if (resetGeneration === mine) {
      resetGeneration = undefined
      placedDuringReset = []
    }
    if (runningGeneration === mine) {
      runningGeneration = undefined
      pagination.isLoading = false
    }
  }
}

/** Shows a page's ROWS (replacing the list on RESET); answers them. */
async function showPage(rows: ListItem[], reset: boolean): Promise<ListItem[]> {
  const shownIds = new Set(itemList.value.map((row) => row.id))
  const list = reset ? rows : [...itemList.value, ...rows.filter((row) => !shownIds.has(row.id))]
  const cut = list.length - MAX_SHOWN_CARDS
  if (cut > 0) {
    pagination.hasEarlier = true
    await keepingView(() => (itemList.value = list.slice(cut)))
  } else itemList.value = list
  cacheRowPaths(rows)
  if (reset) {
    const placed = placedDuringReset
    resetGeneration = undefined
    placedDuringReset = []
    for (const row of placed) placeShown(row)
  }
  return rows
}

/**
 * Counts again the rows the current filters match, for the footer, after single rows came or went
 * between loads. A count that answers after a new load started is dropped: that load counts anew.
 */
export async function recountItems(): Promise<void> {
  const mine = generation
  try {
    const db = await ClipboardDB.getInstance()
    const filter = { ...searchFilter, tagId: tagFilter.selectedTagId, lastItemId: undefined, pageSize: 1 }
    // A newer load counts anew: this count stops where it is.
    const page = await db.searchItems(filter, LIST_ROW_READ, () => mine === generation)
    if (mine === generation && page.total !== undefined) {
      pagination.total = page.total
      totalUnknown = false
    }
  } catch (err) {
    logError(`加载剪贴板项目失败:${errorText(err)}`)
  }
}

/**
 * The view's request for the page before the first card, while the list has let go of rows above
 * it. Cards at the far end go, so the list stays bounded.
 */
export async function loadEarlierItems(): Promise<void> {
  if (!pagination.hasEarlier || pagination.isLoading || itemList.value.length === 0) return
  const mine = generation
  runningGeneration = mine
  pagination.isLoading = true
  try {
    const filter = { ...searchFilter, tagId: tagFilter.selectedTagId, pageSize: PAGE_SIZE, lastItemId: undefined, firstItemId: itemList.value[0].id }
    const db = await ClipboardDB.getInstance()
    // The rows alone, as for a later page: the total is kept up as rows come and go.
    let read: ListItem[] | undefined
    await db.searchItems(filter, LIST_ROW_READ, () => mine === generation && read === undefined, (items) => (read = items as ListItem[]))
    if (mine !== generation || !read) return
    const shownIds = new Set(itemList.value.map((row) => row.id))
    const rows = read.filter((row) => !shownIds.has(row.id))
    if (read.length < PAGE_SIZE) pagination.hasEarlier = false
    const list = [...rows, ...itemList.value]
    if (list.length > MAX_SHOWN_CARDS) pagination.hasMore = true
    await keepingView(() => (itemList.value = list.slice(0, MAX_SHOWN_CARDS)))
    cacheRowPaths(rows)
  } catch (err) {
    logError(`加载剪贴板项目失败:${errorText(err)}`)
  } finally {
    if (runningGeneration === mine) {
      runningGeneration = undefined
      pagination.isLoading = false
    }
  }
}

/**
 * The N-th entry from the top of the list (1 the first); read from the history when the list has
 * let go of it.
 */
export async function entryFromTop(n: number): Promise<ListItem | undefined> {
  if (!pagination.hasEarlier) return itemList.value[n - 1]
  const db = await ClipboardDB.getInstance()
  const filter = { ...searchFilter, tagId: tagFilter.selectedTagId, pageSize: n, lastItemId: undefined, firstItemId: undefined }
  // The rows alone: no total is counted after them.
  let rows: ListItem[] | undefined
  await db.searchItems(filter, LIST_ROW_READ, () => rows === undefined, (items) => (rows = items as ListItem[]))
  return rows?.[n - 1]
}

/**
 * Places ROW among the shown cards; past the bound, the last cards go (a later page brings them
 * again). Answers the entry shown, or undefined.
 */
function placeShown(row: ListItem): ListItem | undefined {
  const list = itemList.value
  const shown = placeRow(list, row, { hasMore: pagination.hasMore, hasEarlier: pagination.hasEarlier, byCopyOrder: newestCopiesFirst(searchFilter) })
  if (list.length > MAX_SHOWN_CARDS) {
    list.splice(MAX_SHOWN_CARDS)
    pagination.hasMore = true
  }
  return shown
}

/** The infinite scroll's request for the next page. */
export function loadMoreItems(): Promise<void> {
  if (pagination.isLoading || !pagination.hasMore) return Promise.resolve()
  return loadItems(false)
}

/** After the next render, scrolls the card of row ID to the top of the view, DELAY ms later. */
export async function scrollToItem(id: number, delay = 0): Promise<void> {
  await nextTick()
  const card = document.getElementById(String(id))
  if (!card) return
  setTimeout(() => card.scrollIntoView({ behavior: 'smooth', block: 'start' }), delay)
}

/**
 * Places a row the clipboard pipeline picked up, when the current tag and filter admit it. Whether
 * its text passes a text filter is asked of the database, by the search's own rule: the row's text
 * may be longer than what the list holds of it, and LIKE folds ASCII letters alone.
 */
export function insertItem(row: ListItem): void {
  if (tagFilter.selectedTagId !== undefined && tagFilter.selectedTagId !== null) return
  if (!passesFilter(row, searchFilter)) return
  if (!testsText(searchFilter)) return placeInserted(row)
  const mine = generation
  const filter = { ...searchFilter }
  // Placed once answered, unless a new load came meanwhile: that load reads the row itself.
  void ClipboardDB.getInstance()
    .then((db) => db.rowMatchesText(row.id, filter))
    .then((matches) => {
      if (matches && mine === generation) placeInserted(row)
    })
    .catch((err) => logError(`加载剪贴板项目失败:${errorText(err)}`))
}

function placeInserted(row: ListItem): void {
  const entry = { ...row, tags: row.tags ?? [] }
  if (resetGeneration === generation) placedDuringReset.push(entry)
  const shown = placeShown(entry)
  void recountItems()
  if (!shown) {
    // The row went above cards the list let go of: going to it means going to the top again.
    if (goToLatestData.value && pagination.hasEarlier) void loadItems(true).then(() => scrollToItem(entry.id))
    return
  }
  cacheRowPaths([shown])
  if (goToLatestData.value) void scrollToItem(shown.id, animationSettings.duration + 100)
}
