import type { ExactCount } from './exactCounts'
import { CHANGE_COUNTS, ID_BOUNDS, stateColumns } from './historyChanges'
import { containsTest } from './likePattern'
import type { ClipboardItemRecord, RowReadOptions, SearchFilter } from './records'
import { ORDER_INDEXES } from './schema'
import {
  bytesHeld,
  candidateQuery,
  candidateRows,
  CHUNKED_BELOW,
  chunkedRows,
  pickedQuery,
  shortRowsMayHold,
  type CandidateRows,
  type IdRangeParams,
} from './searchCandidates'
import { CHUNK_KEY_BITS, CHUNK_WORDS, CHUNKS, LONG_ROWS, SHORT_RUNS, SHORT_WORDS } from './searchIndex'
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
  /** The index's query for rows that may hold the content text (none: the index is not used). */
  contentQuery?: string
  /** The same for the exclusion's text. */
  excludeQuery?: string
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
  /**
   * The page is read from the rows the index finds and sorted, though they are more than
   * `fewMatches` allows: so few of them hold the text (see `readsFoundRows`) that a walk of the
   * order would pass over much of the history to fill a page.
   */
  pageFromFound?: boolean
  /**
   * The first page of a page read from the rows the index found (`fewMatches`, `pageFromFound`)
   * answers the total too (`found_total` on each of its rows): the rows that pass are put aside as
   * they are tested, so no count tests them again.
   */
  totalWithPage?: boolean
  /** How many rows the index finds for the content test (counted up to a bound). */
  candidates?: number
  /** Only the long rows the index finds are counted: the short ones were, by the index alone. */
  longOnly?: boolean
  /**
   * With `longOnly`, only the long rows `unchunkedRows` gives for this key are counted: the others
   * were counted in the index.
   */
  chunkedBelow?: number
  /** Only the rows with ids from `from` up to (not including) `to`: a count made in parts. */
  range?: { from: number; to: number }
}

/** At most this many rows to test make a search's page read from them (`fewMatches`). */
export const FEW_MATCHES = 2_000

/** The share of the history (by its ids) below which a count tests the rows the index finds. */
const COUNTED_BY_INDEX = 8

/** How many of the newest short rows the index finds for a content text the probe tests. */
const SAMPLED = 256

/**
 * About how many entries of the order's index a page's walk passes over (testing each id against
 * the rows the index found) in the time one row found is read by its id and tested.
 */
const ROW_READS_PER_WALKED = 8

/**
 * The ids one part of a count reads: the first part's, and the bounds the later ones keep to, each
 * aimed at a few dozen milliseconds, so that what waits behind a part waits little.
 */
export const COUNT_PART = { first: 8_192, least: 1_024, most: 1_048_576, aimMs: 30, candidates: 4_096 }

interface Filters {
  conditions: string[]
  /** The tag filter's placeholder, reused by the page's tag aggregate. */
  tagParam?: string
}

/** The index's queries for the text filters it narrows, and the ids a count in parts reads. */
interface IndexUse {
  contentQuery?: string
  excludeQuery?: string
  longOnly?: boolean
  chunkedBelow?: number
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
  const found = (text: string, query: string | undefined, longOnly = false, chunkedBelow?: number) => {
    if (query === undefined) return undefined
    const which: CandidateRows = chunkedBelow !== undefined ? 'unchunked' : longOnly || !shortRowsMayHold(text) ? 'long' : 'all'
    // The rows left to test after a count in the index are found without its query.
    const below = chunkedBelow !== undefined ? add(chunkedBelow) : undefined
    return `ci.id IN (${candidateRows(below ? '' : add(query), which, add(bytesHeld(text)), range, below)})`
  }
  if (isUsableText(filter.content)) {
    const rows = found(filter.content, use.contentQuery, use.longOnly, use.longOnly ? use.chunkedBelow : undefined)
    const test = contentTest(filter.content, filter.exactMatch, add)
    conditions.push(rows ? `${rows} AND (${test})` : `(${test})`)
  }
  if (isUsableText(filter.excludeText)) {
    const text = filter.excludeText
    const rows = found(text, use.excludeQuery)
    const contains = containsTest(text, add)
    const test = `(ci.content IS NULL OR NOT (${contains('ci.content')})) AND (ci.file_path IS NULL OR NOT (${contains('ci.file_path')}))`
    conditions.push(rows ? `NOT (${rows}) OR (${test})` : test)
  }
  return conditions
}

/** The test of a row (CI) holding TEXT, or being it where EXACT. */
function contentTest(text: string, exact: boolean | undefined, add: (value: unknown) => string): string {
  if (exact) {
    const value = add(text)
    return `ci.content = ${value} OR ci.file_path = ${value}`
  }
  const contains = containsTest(text, add)
  return `${contains('ci.content')} OR ${contains('ci.file_path')}`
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
  return plan.fewMatches || plan.pageFromFound ? '' : ` INDEXED BY ${orderIndex(filter)}`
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

/**
 * The number of rows that pass the filters (of those in the plan's range), as `total`; with STATE,
 * the history's state as well, counted and whether the rows since an id are there (see
 * historyChanges), read by the same statement.
 */
export function countStatement(filter: SearchFilter, plan: SearchPlan = {}, state?: { counted: boolean; after: number }): Statement {
  const params = new Params()
  const { conditions } = filterConditions(filter, params, {
    contentQuery: plan.countByIndex || plan.longOnly ? plan.contentQuery : undefined,
    excludeQuery: plan.excludeByIndex ? plan.excludeQuery : undefined,
    longOnly: plan.longOnly,
    chunkedBelow: plan.chunkedBelow,
    range: plan.range,
  })
  const stateNow = state ? `, ${stateColumns(state.counted, params.add(state.after))}` : ''
  return { sql: `SELECT COUNT(*) AS total${stateNow} FROM clipboard_items ci ${where(conditions)}`, values: params.values }
}

/** What `candidateCountStatement` answers. */
export interface CandidateCount {
  /** How many rows the content test would run on through the index (up to `cap`), NULL where it cannot narrow it. */
  n: number | null
  /** The same for the exclusion's test. */
  nx: number | null
  /** The larger of the least asked for and an eighth of the history (by its ids), plus one. */
  cap: number
  /** The index's queries for the content and the exclusion. */
  q: string | null
  qx: string | null
  /**
   * Of the newest short rows the index finds for the content text (SAMPLED at most), how many were
   * tested and how many passed the content test, as a JSON array of the two; NULL where the index
   * finds few rows or many (`n` up to the least asked for, or at `cap`), or the text is longer than
   * a short row.
   */
  sampled: string | null
  /** The history's lowest id, and its state (see historyState); NULL ids without rows. */
  low: number | null
  high: number | null
  added: number | null
  altered: number | null
}

/**
 * How many rows the content test and the exclusion's would run on through the index, each counted
 * up to a cap, with the index's queries for them (the rarest runs of a long text are picked here);
 * and the history's id bounds and state. Undefined when the index narrows neither test.
 */
export function candidateCountStatement(filter: SearchFilter, least: number): Statement | undefined {
  const queryOf = (text: unknown) => (isUsableText(text) ? candidateQuery(text) : undefined)
  const content = queryOf(filter.content)
  const exclude = queryOf(filter.excludeText)
  if (content === undefined && exclude === undefined) return undefined
  const params = new Params()
  const share = `max(${params.add(least)}, (coalesce(high, 0) - coalesce(low, 0) + 1) / ${COUNTED_BY_INDEX}) + 1`
  const weighCap = params.add(least + 1)
  const picked = (found: typeof content, text: unknown) =>
    found === undefined
      ? 'NULL'
      : pickedQuery(
          { query: found.query && params.add(found.query), weighed: found.weighed && params.add(JSON.stringify(found.weighed)) },
          weighCap,
          '(SELECT low FROM ids)',
          '(SELECT high FROM ids)',
          !shortRowsMayHold(String(text)),
        )
  const counted = (query: string, text: unknown) =>
    `(SELECT COUNT(*) FROM (${candidateRows(query, shortRowsMayHold(String(text)) ? 'all' : 'long', params.add(bytesHeld(String(text))))} LIMIT (SELECT cap FROM bound)))`
  const sample = () => {
    const newest = `SELECT rowid AS id FROM ${SHORT_RUNS} WHERE ${SHORT_RUNS} MATCH q ORDER BY rowid DESC LIMIT ${SAMPLED}`
    const test = contentTest(String(filter.content), filter.exactMatch, (value) => params.add(value))
    return `(SELECT json_array(COUNT(*), coalesce(sum((${test})), 0)) FROM (${newest}) s JOIN clipboard_items ci ON ci.id = s.id)`
  }
  const few = params.add(least)
  // Short rows only tell of a text they may hold.
  const sampled = content !== undefined && shortRowsMayHold(String(filter.content)) ? sample() : 'NULL'
  return {
    sql:
      `WITH ids (low, high) AS (SELECT ${ID_BOUNDS}), bound (cap) AS (SELECT ${share} FROM ids), ` +
      `queries (q, qx) AS MATERIALIZED (SELECT ${picked(content, filter.content)}, ${picked(exclude, filter.excludeText)}), ` +
      `found (n, nx) AS MATERIALIZED (SELECT CASE WHEN q IS NULL THEN NULL ELSE ${counted('q', filter.content)} END, ` +
      `CASE WHEN qx IS NULL THEN NULL ELSE ${counted('qx', filter.excludeText)} END FROM queries) ` +
      `SELECT n, nx, CASE WHEN n > ${few} AND n < (SELECT cap FROM bound) THEN ${sampled} END AS sampled, ` +
      `(SELECT cap FROM bound) AS cap, q, qx, low, high, ${CHANGE_COUNTS} FROM ids, queries, found`,
    values: params.values,
  }
}

/**
 * Whether a page had better be read from the FOUND rows the index found (`pageFromFound`) than by
 * a walk of the order, in a history of IDS ids, PAGE rows to a page (-1 for all), SAMPLED the
 * probe's sample of them (`CandidateCount`): reading and testing a row found costs about
 * ROW_READS_PER_WALKED entries of a walk, which passes over the history until it has met a page of
 * rows holding the text, as many of the rows found hold it as the sample tells.
 */
export function readsFoundRows(found: number, ids: number, page: number, sampled: string | null): boolean {
  if (!sampled) return false
  const [tried, passed] = JSON.parse(sampled) as [number, number]
  if (tried === 0) return false
  const holding = (passed / tried) * found
  const walked = page >= 0 && holding > page ? (ids * page) / holding : ids
  return found * ROW_READS_PER_WALKED < walked
}

/** What `exactCountStatement` answers. */
export interface ExactCounts {
  /** The short rows with every run of the text, and with its word (NULL for a text of one run). */
  found: number
  sure: number | null
  /** The same of the long rows chunked whole (`chunkedRows`), with the key that tells which. */
  long_found: number
  long_sure: number | null
  chunked_below: number
}

/**
 * The rows holding TEXT with ids up to HIGH, counted in the index alone (see exactCounts), of the
 * short rows and of the long rows chunked whole: by its one run (`found`), or by its word (`sure`)
 * beside the rows with every run of it (`found`), which are those rows when there are as many;
 * QUERY is the index's query for its runs (`everyRunQuery`). A long row holds the text when a chunk
 * does: the text lies whole in one.
 */
export function exactCountStatement(text: string, query: string, kind: ExactCount, high: number): Statement {
  const counted = (table: string, match: string) => `(SELECT COUNT(*) FROM ${table} WHERE ${table} MATCH ${match} AND rowid <= $1)`
  const chunked = (table: string, match: string) =>
    `(SELECT COUNT(*) FROM ${LONG_ROWS} l WHERE l.key IN (SELECT rowid >> ${CHUNK_KEY_BITS} FROM ${table} WHERE ${table} MATCH ${match}) ` +
    `AND ${chunkedRows('l', '(SELECT key FROM below)')} AND l.id <= $1)`
  const word = kind === 'word'
  const columns = [
    `${counted(SHORT_RUNS, '$2')} AS found`,
    `${word ? counted(SHORT_WORDS, '$3') : 'NULL'} AS sure`,
    `${chunked(CHUNKS, '$2')} AS long_found`,
    `${word ? chunked(CHUNK_WORDS, '$3') : 'NULL'} AS long_sure`,
    '(SELECT key FROM below) AS chunked_below',
  ]
  return {
    sql: `WITH below (key) AS MATERIALIZED (SELECT ${CHUNKED_BELOW}) SELECT ${columns.join(', ')}`,
    values: word ? [high, query, `"${text}"`] : [high, query],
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

/**
 * A page reads its rows from those the index finds when they are few; when they are fewer than a
 * count would test, its walk tests those alone (the others are passed over by their ids, without
 * reading their texts).
 */
const pageUse = (plan: SearchPlan): IndexUse => ({ contentQuery: plan.fewMatches || plan.countByIndex ? plan.contentQuery : undefined })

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
  const { conditions, tagParam } = filterConditions(filter, params, pageUse(plan))
  if (last) conditions.unshift(continuation(last, filter, params))
  const limit = params.add(pageLimit(filter))
  const total = plan.totalWithPage && !last
  const passing = total ? [`ci.id IN (SELECT id FROM passed)`] : conditions
  const sql =
    (total ? `WITH passed (id) AS MATERIALIZED (SELECT ci.id FROM clipboard_items ci ${where(conditions)}) ` : '') +
    `SELECT p.*, ${tagAggregateSql('p.id', tagParam)} AS tags_json${total ? ', (SELECT COUNT(*) FROM passed) AS found_total' : ''} FROM (` +
    `SELECT ${itemColumns('ci', options)} FROM clipboard_items ci${walkedIndex(filter, plan)} ${where(passing)} ORDER BY ${orderBy('ci', filter)} LIMIT ${limit}` +
    `) AS p ORDER BY ${orderBy('p', filter)}`
  return { sql, values: params.values }
}

/**
 * The page of rows just before FIRST, in the page order, with their `tags_json`: what a list that
 * let go of its first cards reads when it is scrolled back up.
 */
export function earlierPageStatement(filter: SearchFilter, first: OrderKeys, options: RowReadOptions = {}, plan: SearchPlan = {}): Statement {
  const params = new Params()
  const { conditions, tagParam } = filterConditions(filter, params, pageUse(plan))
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
