import type { SearchFilter } from '@/services/database/records'
import { containsPattern } from '@/services/database/likePattern'
import type { SqliteDatabase } from './sqliteTransport'

// The search written the plain way, to hold the data layer's faster statements to: both queries over
// clipboard_items LEFT JOIN item_tags LEFT JOIN tags, grouped per item, COUNT(DISTINCT id), the tag
// aggregate over the joined rows, and the keyset continuation as straight comparisons (NULL lengths
// counted as -1, below every length; the time sort by copy order, then copy time).

const JOINS = 'FROM clipboard_items ci LEFT JOIN item_tags it ON ci.id = it.item_id LEFT JOIN tags t ON it.tag_id = t.id'
const set = (v: unknown) => v !== undefined && v !== null
const text = (v: unknown): v is string => typeof v === 'string' && v.trim() !== ''

function filters(filter: SearchFilter): { sql: string[]; values: unknown[] } {
  const sql: string[] = []
  const values: unknown[] = []
  if (filter.tagId) sql.push('t.id = ?'), values.push(filter.tagId)
  if (filter.selectTypes?.length) {
    sql.push(`ci.type IN (${filter.selectTypes.map(() => '?').join(',')})`)
    values.push(...filter.selectTypes)
  }
  if (set(filter.minLength)) sql.push('ci.chars >= ?'), values.push(filter.minLength)
  if (set(filter.maxLength)) sql.push('ci.chars <= ?'), values.push(filter.maxLength)
  if (set(filter.startDate)) sql.push('ci.copy_time >= ?'), values.push(filter.startDate)
  if (set(filter.endDate)) sql.push('ci.copy_time <= ?'), values.push(filter.endDate)
  if (text(filter.content)) {
    if (filter.exactMatch) sql.push('(ci.content = ? OR ci.file_path = ?)'), values.push(filter.content, filter.content)
    else {
      const p = containsPattern(filter.content)
      sql.push("(ci.content LIKE ? ESCAPE '\\' OR ci.file_path LIKE ? ESCAPE '\\')"), values.push(p, p)
    }
  }
  if (text(filter.excludeText)) {
    const p = containsPattern(filter.excludeText)
    sql.push("(ci.content IS NULL OR ci.content NOT LIKE ? ESCAPE '\\')", "(ci.file_path IS NULL OR ci.file_path NOT LIKE ? ESCAPE '\\')")
    values.push(p, p)
  }
  return { sql, values }
}

export interface ReferencePage {
  total: number
  rows: Record<string, unknown>[]
}

/** One page after LASTITEMID; PAGESIZE -1 lists every matching row. */
export function referenceSearch(db: SqliteDatabase, filter: SearchFilter): ReferencePage {
  const where = filters(filter)
  const whereSql = (extra: string[]) => (extra.length ? `WHERE ${extra.join(' AND ')}` : '')
  const { total } = db.prepare(`SELECT COUNT(DISTINCT ci.id) AS total ${JOINS} ${whereSql(where.sql)}`).get(...(where.values as never[])) as {
    total: number
  }
  if (total === 0) return { total, rows: [] }

  const length = filter.sortField === 'length'
  const columns = length ? ['ci.chars'] : ['ci.copy_order', 'ci.copy_time']
  const direction = filter.sortOrder === 'asc' ? 'ASC' : 'DESC'
  const page = { sql: [...where.sql], values: [...where.values] }
  if (filter.lastItemId) {
    const last = db.prepare('SELECT * FROM clipboard_items WHERE id = ?').get(filter.lastItemId) as Record<string, number | null> | undefined
    if (!last) return { total, rows: [] }
    const keys: [string, unknown][] = length ? [['COALESCE(ci.chars, -1)', last.chars ?? -1]] : [['ci.copy_order', last.copy_order], ['ci.copy_time', last.copy_time]]
    const beyond = direction === 'ASC' ? '>' : '<'
    // Beyond in the first key, or equal in it and beyond in the rest; the id last.
    const afterIn = (rest: [string, unknown][]): { sql: string; values: unknown[] } => {
      if (rest.length === 0) return { sql: 'ci.id < ?', values: [last.id] }
      const [[key, value], ...more] = rest
      const inner = afterIn(more)
      return { sql: `(${key} ${beyond} ? OR (${key} = ? AND ${inner.sql}))`, values: [value, value, ...inner.values] }
    }
    const afterInSort = afterIn(keys)
    if (last.top_time !== null) {
      // Rows put on top at the same moment follow the sort, then the id, like the rest.
      page.sql.unshift(`(ci.top_time < ? OR (ci.top_time = ? AND ${afterInSort.sql}) OR ci.top_time IS NULL)`)
      page.values.unshift(last.top_time, last.top_time, ...afterInSort.values)
    } else {
      page.sql.unshift(`ci.top_time IS NULL AND ${afterInSort.sql}`)
      page.values.unshift(...afterInSort.values)
    }
  }
  const rows = db
    .prepare(
      `SELECT ci.*, CASE WHEN t.id IS NULL THEN NULL ELSE json_group_array(json_object('id', t.id, 'name', t.name, ` +
        `'color', t.color, 'created_at', t.created_at)) END AS tags_json ${JOINS} ${whereSql(page.sql)} ` +
        `GROUP BY ci.id ORDER BY ci.top_time DESC, ${columns.map((column) => `${column} ${direction}`).join(', ')}, ci.id DESC LIMIT ?`,
    )
    .all(...(page.values as never[]), filter.pageSize ?? -1) as Record<string, unknown>[]
  return { total, rows }
}
