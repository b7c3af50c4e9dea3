import { containsTest } from './likePattern'
import type { ClipboardItemRecord, RowReadOptions, SearchFilter } from './records'
import { ORDER_INDEXES } from './schema'
import { candidateQuery, candidateRows, type IdRangeParams } from './searchCandidates'
import { tagAggregateSql } from './tagAggregate'

export interface Statement {
  sql: string
  values: unknown[]
}

/** Collects bound values and hands out their placeholders. */
class Params {
  readonly values: unknown[] = []
  add(value: unknown): string {
    this.values.push(value)
    return `$${this.values.length}`
  }
}

const isSet = (value: unknown): boolean => value !== undefined && value !== null
export const isUsableText = (value: unknown): value is string => typeof value === 'string' && value.trim() !== ''

/** How the statements may find the rows a text search wants. */
export interface SearchPlan {
  /**
   * Few rows are to be tested for the content: the page is read from them and sorted. Otherwise it
   * walks the order's index and tests each row, which finds a page of a common word within a few
   * dozen rows (and at worst reads what the plain query does), where reading many rows the index
   * found, one by one, and sorting them costs more than walking.
   */
  fewMatches?: boolean
  /**
   * The content test is counted on the rows the index finds: they are few against the history
   * (fetching a row by its id costs several times what reading the next one in turn does).
   */
  countByIndex?: boolean
  /** The exclusion's test is counted on the rows the index finds, few against the history. */
  excludeByIndex?: boolean
  /** Only the rows with ids from `from` up to (not including) `to`: a count made in parts. */
  range?: { from: number; to: number }
}

/** At most this many rows to test make a search's page read from them (`fewMatches`). */
export const FEW_MATCHES = 2_000

/** The share of the history (by its ids) below which a count tests the rows the index finds. */
const COUNTED_BY_INDEX = 8

/** The ids one part of a count reads: the first part's, and the bounds the later ones keep to. */
export const COUNT_PART = { first: 32_768, least: 1_024, most: 1_048_576, aimMs: 40 }

interface Filters {
  conditions: string[]
  /** The tag filter's placeholder, reused by the page's tag aggregate. */
  tagParam?: string
}

/** Which of the text filters the index narrows, and the ids a count in parts reads. */
interface IndexUse {
  content?: boolean
  exclude?: boolean
  range?: { from: number; to: number }
}

/** Whether FILTER tests the rows' texts. */
export function testsText(filter: SearchFilter): boolean {
  return isUsableText(filter.content) || isUsableText(filter.excludeText)
}

// The tests of the text filters, on rows the index found when it narrows them. A row the index
// leaves out cannot hold the text: it passes an exclusion without its test.
function textConditions(filter: SearchFilter, add: (value: unknown) => string, use: IndexUse, range?: IdRangeParams): string[] {
  const conditions: string[] = []
  const found = (text: string, narrowed: boolean | undefined) => {
    const query = narrowed ? candidateQuery(text) : undefined
    return query === undefined ? undefined : `ci.id IN (${candidateRows(add(query), range)})`
  }
  if (isUsableText(filter.content)) {
    const text = filter.content
    const rows = found(text, use.content)
    let test: string
    if (!filter.exactMatch) {
      const contains = containsTest(text, add)
      test = `${contains('ci.content')} OR ${contains('ci.file_path')}`
    } else {
      const value = add(text)
      test = `ci.content = ${value} OR ci.file_path = ${value}`
    }
    conditions.push(rows ? `${rows} AND (${test})` : `(${test})`)
  }
  if (isUsableText(filter.excludeText)) {
    const text = filter.excludeText
    const rows = found(text, use.exclude)
    const contains = containsTest(text, add)
    const test = `(ci.content IS NULL OR NOT (${contains('ci.content')})) AND (ci.file_path IS NULL OR NOT (${contains('ci.file_path')}))`
    conditions.push(rows ? `NOT (${rows}) OR (${test})` : test)
  }
  return conditions
}

// Both statements read `clipboard_items` alone: the tag filter is a subquery instead of a join, so
// no grouping is needed and COUNT(*) counts distinct items.
function filterConditions(filter: SearchFilter, params: Params, use: IndexUse): Filters {
  const conditions: string[] = []
  let tagParam: string | undefined
  const range = use.range && { from: params.add(use.range.from), to: params.add(use.range.to) }
  if (range) conditions.push(`ci.id >= ${range.from} AND ci.id < ${range.to}`)
  if (filter.tagId) {
    tagParam = params.add(filter.tagId)
    conditions.push(`ci.id IN (SELECT it.item_id FROM item_tags it JOIN tags t ON t.id = it.tag_id WHERE t.id = ${tagParam})`)
  }
  if (Array.isArray(filter.selectTypes) && filter.selectTypes.length > 0) {
    conditions.push(`ci.type IN (${filter.selectTypes.map((type) => params.add(type)).join(', ')})`)
  }
  // NULL `chars` (file and image rows) fails every length bound.
  if (isSet(filter.minLength)) conditions.push(`ci.chars >= ${params.add(filter.minLength)}`)
  if (isSet(filter.maxLength)) conditions.push(`ci.chars <= ${params.add(filter.maxLength)}`)
  if (isSet(filter.startDate)) conditions.push(`ci.copy_time >= ${params.add(filter.startDate)}`)
  if (isSet(filter.endDate)) conditions.push(`ci.copy_time <= ${params.add(filter.endDate)}`)
  conditions.push(...textConditions(filter, (value) => params.add(value), use, range))
  return { conditions, tagParam }
}

function where(conditions: string[]): string {
  return conditions.length ? `WHERE ${conditions.map((c) => `(${c})`).join(' AND ')}` : ''
}

const sortsByLength = (filter: SearchFilter): boolean => filter.sortField === 'length'
const ascending = (filter: SearchFilter): boolean => filter.sortOrder === 'asc'

/**
 * The order's own index. The page query is held to it: left to itself, SQLite (which has no
 * statistics here) may start from the type, date or tag index and sort every matching row, where
 * walking the order's index stops after one page.
 */
function orderIndex(filter: SearchFilter): string {
  if (sortsByLength(filter)) return ascending(filter) ? ORDER_INDEXES.lengthAsc : ORDER_INDEXES.lengthDesc
  return ascending(filter) ? ORDER_INDEXES.timeAsc : ORDER_INDEXES.timeDesc
}

/** The INDEXED BY clause of a page query: none when it reads the few matches of a search instead. */
function walkedIndex(filter: SearchFilter, plan: SearchPlan): string {
  return plan.fewMatches ? '' : ` INDEXED BY ${orderIndex(filter)}`
}

/**
 * The columns of the sort field: the length, or the order the copies were made in (older rows, all
 * of copy order 0, by their copy time), so the newest copy sorts first whatever the clock said.
 */
const sortColumns = (filter: SearchFilter): string[] => (sortsByLength(filter) ? ['chars'] : ['copy_order', 'copy_time'])

/** Fixed fragments only: the sort field and direction never reach the SQL text. */
function orderBy(alias: string, filter: SearchFilter): string {
  const direction = ascending(filter) ? 'ASC' : 'DESC'
  const sorted = sortColumns(filter).map((column) => `${alias}.${column} ${direction}`)
  return `${alias}.top_time DESC, ${sorted.join(', ')}, ${alias}.id DESC`
}

/** What the continuation needs of the last shown row. */
export type OrderKeys = Pick<ClipboardItemRecord, 'id' | 'top_time' | 'copy_order' | 'copy_time' | 'chars'>

/**
 * Rows after (AFTER) or before ROW under the sort field and direction, `id` descending breaking
 * ties.
 */
function beyondInSort(row: OrderKeys, filter: SearchFilter, params: Params, after: boolean): string {
  const byLength = sortsByLength(filter)
  // The copy order and time compared as one row value, as the order's index holds them.
  const column = byLength ? 'ci.chars' : '(ci.copy_order, ci.copy_time)'
  const value = byLength ? row.chars : row.copy_time
  const id = params.add(row.id)
  // Whether the rows beyond ROW have larger values: after it ascending, before it descending.
  const up = ascending(filter) === after
  const idBeyond = after ? `ci.id < ${id}` : `ci.id > ${id}`
  // NULL `chars` sorts before every length, as ORDER BY puts it.
  if (!isSet(value)) return up ? `${column} IS NOT NULL OR ${idBeyond}` : `${column} IS NULL AND ${idBeyond}`
  const v = byLength ? params.add(value) : `(${params.add(row.copy_order ?? 0)}, ${params.add(value)})`
  // The leading range (>= or <=) lets the order's index start at ROW instead of at an end.
  const beyond = up ? `${column} >= ${v} AND (${column} > ${v} OR ${idBeyond})` : `${column} <= ${v} AND (${column} < ${v} OR ${idBeyond})`
  return byLength && !up ? `${column} IS NULL OR (${beyond})` : beyond
}

/**
 * The rows that come before FIRST in the page order, as the parts a backward walk of the order's
 * index reads from FIRST on: the rows not on top, then those on top (few).
 */
function precedingParts(first: OrderKeys, filter: SearchFilter, params: Params): string[] {
  if (isSet(first.top_time)) {
    const top = params.add(first.top_time)
    return [`ci.top_time >= ${top} AND (ci.top_time > ${top} OR (${beyondInSort(first, filter, params, false)}))`]
  }
  return [`ci.top_time IS NULL AND (${beyondInSort(first, filter, params, false)})`, 'ci.top_time IS NOT NULL']
}

/** The page order backwards, for reading the rows just before a row. */
function reverseOrderBy(alias: string, filter: SearchFilter): string {
  const direction = ascending(filter) ? 'DESC' : 'ASC'
  const sorted = sortColumns(filter).map((column) => `${alias}.${column} ${direction}`)
  return `${alias}.top_time ASC, ${sorted.join(', ')}, ${alias}.id ASC`
}

/** Rows that come after LAST in the page order. */
function continuation(last: OrderKeys, filter: SearchFilter, params: Params): string {
  // After a row on top: the rows on top since topped earlier (or at the same moment and after it in
  // the sort), then everything not on top.
  if (isSet(last.top_time)) {
    const top = params.add(last.top_time)
    return `ci.top_time < ${top} OR (ci.top_time = ${top} AND (${beyondInSort(last, filter, params, true)})) OR ci.top_time IS NULL`
  }
  return `ci.top_time IS NULL AND (${beyondInSort(last, filter, params, true)})`
}

/** The number of rows that pass the filters (of those in the plan's range), as `total`. */
export function countStatement(filter: SearchFilter, plan: SearchPlan = {}): Statement {
  const params = new Params()
  const { conditions } = filterConditions(filter, params, { content: plan.countByIndex, exclude: plan.excludeByIndex, range: plan.range })
  return { sql: `SELECT COUNT(*) AS total FROM clipboard_items ci ${where(conditions)}`, values: params.values }
}

/**
 * The history's lowest and highest ids: each its own query, which reads one end of the table where
 * min and max side by side would read every row.
 */
export const ID_BOUNDS = '(SELECT min(id) FROM clipboard_items) AS low, (SELECT max(id) FROM clipboard_items) AS high'

/**
 * How many rows the content test and the exclusion's would run on through the index, as `n` and
 * `nx` (NULL where the index cannot narrow that test): each counted up to `cap`, the larger of
 * LEAST and an eighth of the history (by its ids), plus one; and the history's lowest and highest
 * ids, as `low` and `high` (NULL without rows). Undefined when the index narrows neither test.
 */
export function candidateCountStatement(filter: SearchFilter, least: number): Statement | undefined {
  const queryOf = (text: unknown) => (isUsableText(text) ? candidateQuery(text) : undefined)
  const content = queryOf(filter.content)
  const exclude = queryOf(filter.excludeText)
  if (content === undefined && exclude === undefined) return undefined
  const params = new Params()
  const share = `max(${params.add(least)}, (coalesce(high, 0) - coalesce(low, 0) + 1) / ${COUNTED_BY_INDEX}) + 1`
  const counted = (query: string | undefined) =>
    query === undefined ? 'NULL' : `(SELECT COUNT(*) FROM (${candidateRows(params.add(query))} LIMIT (SELECT cap FROM bound)))`
  return {
    sql:
      `WITH ids (low, high) AS (SELECT ${ID_BOUNDS}), bound (cap) AS (SELECT ${share} FROM ids) ` +
      `SELECT ${counted(content)} AS n, ${counted(exclude)} AS nx, (SELECT cap FROM bound) AS cap, low, high FROM ids`,
    values: params.values,
  }
}

/**
 * Whether row ID passes FILTER's text tests (`matches` 1 or 0): a row placed without a reload is
 * held to the rule the search itself applies.
 */
export function textMatchStatement(id: number, filter: SearchFilter): Statement {
  const params = new Params()
  const conditions = [`ci.id = ${params.add(id)}`, ...textConditions(filter, (value) => params.add(value), {})]
  return { sql: `SELECT EXISTS (SELECT 1 FROM clipboard_items ci ${where(conditions)}) AS matches`, values: params.values }
}

/** The page size FILTER asks for; -1 for no limit. */
export function pageLimit(filter: SearchFilter): number {
  const size = filter.pageSize
  // No usable size means no limit (SQLite's LIMIT -1).
  return typeof size === 'number' && Number.isFinite(size) ? Math.trunc(size) : -1
}

const ITEM_COLUMNS = ['id', 'link_title', 'chars', 'copy_time', 'is_topped', 'top_time', 'type', 'file_path', 'copy_order']

/**
 * The item columns of ALIAS. With a head size, `content` is cut to it (a fixed number, never user
 * text) and `content_cut` tells whether anything was left out.
 */
export function itemColumns(alias: string, options: RowReadOptions = {}): string {
  const head = options.headChars
  if (head === undefined) return `${alias}.*`
  const size = Math.max(1, Math.trunc(head))
  return [
    ...ITEM_COLUMNS.map((column) => `${alias}.${column}`),
    `substr(${alias}.content, 1, ${size}) AS content`,
    `(length(${alias}.content) > ${size}) AS content_cut`,
  ].join(', ')
}

/**
 * One page of rows with their `tags_json`, after LAST when given. The page is chosen first and the
 * tags are aggregated for its rows only.
 */
export function pageStatement(filter: SearchFilter, last?: OrderKeys, options: RowReadOptions = {}, plan: SearchPlan = {}): Statement {
  const params = new Params()
  const { conditions, tagParam } = filterConditions(filter, params, { content: plan.fewMatches })
  if (last) conditions.unshift(continuation(last, filter, params))
  const limit = params.add(pageLimit(filter))
  const sql =
    `SELECT p.*, ${tagAggregateSql('p.id', tagParam)} AS tags_json FROM (` +
    `SELECT ${itemColumns('ci', options)} FROM clipboard_items ci${walkedIndex(filter, plan)} ${where(conditions)} ORDER BY ${orderBy('ci', filter)} LIMIT ${limit}` +
    `) AS p ORDER BY ${orderBy('p', filter)}`
  return { sql, values: params.values }
}

/**
 * The page of rows just before FIRST, in the page order, with their `tags_json`: what a list that
 * let go of its first cards reads when it is scrolled back up.
 */
export function earlierPageStatement(filter: SearchFilter, first: OrderKeys, options: RowReadOptions = {}, plan: SearchPlan = {}): Statement {
  const params = new Params()
  const { conditions, tagParam } = filterConditions(filter, params, { content: plan.fewMatches })
  const parts = precedingParts(first, filter, params)
  const limit = params.add(pageLimit(filter))
  const index = walkedIndex(filter, plan)
  const nearest = parts.map(
    (part) =>
      `SELECT * FROM (SELECT ${itemColumns('ci', options)} FROM clipboard_items ci${index} ` +
      `${where([part, ...conditions])} ORDER BY ${reverseOrderBy('ci', filter)} LIMIT ${limit})`,
  )
  const sql =
    `SELECT p.*, ${tagAggregateSql('p.id', tagParam)} AS tags_json FROM (` +
    `SELECT * FROM (${nearest.join(' UNION ALL ')}) AS u ORDER BY ${reverseOrderBy('u', filter)} LIMIT ${limit}` +
    `) AS p ORDER BY ${orderBy('p', filter)}`
  return { sql, values: params.values }
}
