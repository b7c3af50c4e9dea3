import type { ClipboardDB } from '@/services/database/ClipboardDB'
import type { SearchFilter } from '@/services/database/records'

export const ids = (rows: object[]) => rows.map((row) => Number((row as { id: unknown }).id))

/**
 * Every page of FILTER, ten rows at a time, as the list reads them: the total with the first page,
 * the later pages without one. Between pages the worker takes its messages (the rest is promises).
 */
export async function allPages(history: ClipboardDB, filter: SearchFilter) {
  const first = await history.searchItems({ ...filter, pageSize: 10 })
  const seen = ids(first.items)
  while (seen.length > 0) {
    await new Promise((resolve) => setImmediate(resolve))
    let items: object[] | undefined
    await history.searchItems({ ...filter, pageSize: 10, lastItemId: seen[seen.length - 1] }, {}, () => items === undefined, (read) => (items = read))
    if (!items?.length) break
    seen.push(...ids(items))
  }
  return { total: first.total, seen }
}
