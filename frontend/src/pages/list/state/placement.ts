import { copiedBefore } from '@/services/database/copyOrder'
import type { SearchFilter } from '@/services/database/records'
import type { ListItem } from './listState'

// Where a single picked-up row goes in the shown list, without asking the database. The rules
// mirror the page order: rows on top first, latest put on top first, then everything else.

export function isOnTop(row: Pick<ListItem, 'is_topped'>): boolean {
  return Boolean(Number(row.is_topped))
}

/**
 * Whether a new row belongs under the filter held in memory, but for its text filters (which the
 * database decides, see insertItem). A field applies only when it holds something; a bound of 0
 * counts as none.
 */
export function passesFilter(row: ListItem, filter: SearchFilter): boolean {
  if (filter.selectTypes && filter.selectTypes.length > 0 && !filter.selectTypes.includes(row.type)) return false
  const chars = row.chars ?? 0
  if (filter.minLength && chars < filter.minLength) return false
  if (filter.maxLength && chars > filter.maxLength) return false
  if (filter.startDate && row.copy_time < filter.startDate) return false
  if (filter.endDate && row.copy_time > filter.endDate) return false
  return true
}

/** Whether the list shows the newest copies first: the order in which a row's copy order places it. */
export function newestCopiesFirst(filter: Pick<SearchFilter, 'sortField' | 'sortOrder'>): boolean {
  return filter.sortField !== 'length' && filter.sortOrder !== 'asc'
}

/** The index of the shown entry the row belongs before; -1 when none follows it. */
function placeBefore(list: readonly ListItem[], row: ListItem, byCopyOrder: boolean): number {
  if (isOnTop(row)) {
    const rowTopTime = row.top_time ?? 0
    const older = list.findIndex((entry) => isOnTop(entry) && (entry.top_time ?? 0) < rowTopTime)
    if (older >= 0) return older
    return list.findIndex((entry) => !isOnTop(entry))
  }
  // In the newest-first order, a row goes before the first entry copied before it.
  if (byCopyOrder) return list.findIndex((entry) => !isOnTop(entry) && entry.id !== row.id && copiedBefore(entry, row))
  return list.findIndex((entry) => !isOnTop(entry))
}

/** What the list knows beyond its shown cards, and its order. */
export interface Placing {
  /** More rows follow the last shown one. */
  hasMore: boolean
  /** Rows come before the first shown one. */
  hasEarlier?: boolean
  /** The list shows the newest copies first: a row not on top goes among the others by its copy order. */
  byCopyOrder?: boolean
}

/**
 * Places ROW into LIST (changed in place). A row already shown is merged into its entry and moved;
 * a new row that would go after every shown entry is shown only when no more pages remain, since a
 * later page brings it otherwise, and likewise one that would go before every shown entry while
 * rows come before them (a shown one moved there leaves the list). Without BYCOPYORDER a row not on
 * top goes before all the others. Answers the entry now shown, or undefined.
 */
export function placeRow(list: ListItem[], row: ListItem, placing: Placing): ListItem | undefined {
  if (list.length === 0) {
    list.push(row)
    return row
  }
  const target = placeBefore(list, row, placing.byCopyOrder ?? false)
  const shownAt = list.findIndex((entry) => entry.id === row.id)
  // Rows before the first shown entry (other than ROW itself) are all newer, or on top.
  const firstOther = list[0].id === row.id ? 1 : 0
  const aboveShown = Boolean(placing.hasEarlier) && target === firstOther
  if (shownAt >= 0) {
    const merged = { ...list[shownAt], ...row }
    if (aboveShown) {
      list.splice(shownAt, 1)
      return undefined
    }
    if (target < 0) {
      list.splice(shownAt, 1, merged)
      return merged
    }
    list.splice(shownAt, 1)
    list.splice(shownAt < target ? target - 1 : target, 0, merged)
    return merged
  }
  if (aboveShown) return undefined
  if (target >= 0) {
    list.splice(target, 0, row)
    return row
  }
  if (placing.hasMore) return undefined
  list.push(row)
  return row
}
