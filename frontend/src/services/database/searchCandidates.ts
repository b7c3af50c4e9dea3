import { CHUNK_KEY_BITS, CHUNK_OVERLAP, CHUNKS, HEAD_CHARS, LONG_ROWS, SHORT_RUNS, testedWhole } from './searchIndex'

// The rows a text test has to run on once the index holds every row: the short rows that hold each
// of a few runs of three characters of the text, the long rows with a chunk that holds each of
// them, and the long rows not fully chunked. A row that holds the text holds every run of it, and a
// piece of the text of up to CHUNK_OVERLAP + 1 characters lies whole in one chunk wherever a long
// row holds it: so the runs are taken from such a piece, no row the test would pass is left out,
// the test itself then decides, and the answer is that of testing every row.

/** At most this many runs of a text are looked up: a long text needs no more. */
const RUNS_LOOKED_UP = 16

/**
 * How many of the rarest runs of a text may be looked up: the fewest of these that find about as
 * few rows as all of them do (see pickedQuery). Each run costs the index a read of its list of
 * rows, long for a common run, while after the rarest few a run often takes out few rows of those
 * left: those of one word go together.
 */
const RUNS_TRIED = [4, 8, RUNS_LOOKED_UP]

/** A text of more runs than the fewest tried has this many (spread over its piece) weighed. */
const RUNS_WEIGHED = 32

/** The first rows (or chunks) the fewest runs tried find: they tell how many the others take out. */
const ROWS_TRIED = 256

/** Fewer runs are looked up when they find at most this many times the rows that all of them do. */
const ABOUT_AS_FEW = 1.5

/** The piece of a text whose runs are looked up. */
const PIECE_CHARS = CHUNK_OVERLAP + 1

/** The characters of TEXT up to its first NUL (a LIKE pattern ends there). */
function charsBeforeNul(text: string): string[] {
  const nul = text.indexOf('\0')
  return [...(nul < 0 ? text : text.slice(0, nul))]
}

/**
 * The distinct runs of three characters of the first piece of TEXT, in the order they come, up to
 * its first NUL (a longer test finds the NUL in rows tested whole only).
 */
function runsOf(text: string): string[] {
  const chars = charsBeforeNul(text).slice(0, PIECE_CHARS)
  const runs = new Set<string>()
  for (let i = 0; i + 3 <= chars.length; i++) runs.add(chars[i] + chars[i + 1] + chars[i + 2])
  return [...runs]
}

/** RUNS, N of them at most, spread over the text from its start to its end. */
function spread(runs: string[], n: number): string[] {
  if (runs.length <= n) return runs
  return [...new Set(Array.from({ length: n }, (_, i) => runs[Math.round((i * (runs.length - 1)) / (n - 1))]))]
}

/** A run as a quoted string of the index's query, so nothing in it is syntax. */
const quoted = (run: string) => `"${run.replace(/"/g, '""')}"`

/**
 * How the index's query for rows holding a text comes about: given whole (`query`), or as the runs
 * to weigh (`weighed`, quoted, the spread ones first) from which the statement takes the rarest.
 */
export interface CandidateQuery {
  query?: string
  weighed?: string[]
}

/** The index's query for rows that may hold TEXT; undefined when TEXT has no run to look up. */
export function candidateQuery(text: string): CandidateQuery | undefined {
  const runs = runsOf(text)
  if (runs.length === 0) return undefined
  if (runs.length <= RUNS_TRIED[0]) return { query: runs.map(quoted).join(' AND ') }
  const first = spread(runs, RUNS_LOOKED_UP)
  const rest = spread(runs.filter((run) => !first.includes(run)), RUNS_WEIGHED - first.length)
  return { weighed: [...first, ...rest].map(quoted) }
}

/**
 * The index's query for rows holding every run of TEXT (of a longer one, of RUNS_LOOKED_UP runs
 * spread over it); undefined when TEXT has no run.
 */
export function everyRunQuery(text: string): string | undefined {
  const runs = spread(runsOf(text), RUNS_LOOKED_UP)
  return runs.length ? runs.map(quoted).join(' AND ') : undefined
}

/**
 * About how many entries of TABLE (rows, or chunks of long rows) hold the run RUN: counted up to
 * CAP, and past it reckoned from how far into the ids (IDS, in the ids' units, from LOW on; ids
 * shifted by SHIFT bits) the first CAP of them reach.
 */
function heldAbout(table: string, run: string, cap: string, low: string, ids: string, shift = 0): string {
  const reached = shift ? `(max(rowid) >> ${shift})` : 'max(rowid)'
  return (
    `(SELECT CASE WHEN count(*) < ${cap} THEN count(*) ELSE coalesce(${cap} * 1.0 * ${ids} / max(1, ${reached} - ${low} + 1), count(*)) END ` +
    `FROM (SELECT rowid FROM ${table} WHERE ${table} MATCH ${run} ORDER BY rowid LIMIT ${cap}))`
  )
}

/**
 * The query of `candidateQuery`'s answer as SQL: the placeholder of the query, or, of the runs
 * weighed (WEIGHED the placeholder of their JSON array), the rarest by how many short rows and
 * chunks hold each (see heldAbout; CAP a placeholder, LOW and HIGH the history's ids; ties go to
 * the spread runs): as many of RUNS_TRIED as find, of the first ROWS_TRIED short rows the fewest
 * find, about as few as the most do; of the first chunks for a text only long rows may hold
 * (LONGONLY).
 */
export function pickedQuery(found: { query?: string; weighed?: string }, cap: string, low: string, high: string, longOnly: boolean): string {
  if (found.query) return found.query
  const rows = heldAbout(SHORT_RUNS, 'w.value', cap, low, `(${high} - ${low} + 1)`)
  const [firstKey, lastKey] = ['min', 'max'].map((end) => `(SELECT ${end}(key) FROM ${LONG_ROWS})`)
  const chunks = heldAbout(CHUNKS, 'w.value', cap, firstKey, `(${lastKey} - ${firstKey} + 1)`, CHUNK_KEY_BITS)
  const weighed =
    `WITH weights (run, k, held) AS MATERIALIZED (SELECT w.value, w.key, ${rows} + ${chunks} FROM json_each(${found.weighed}) w), ` +
    `placed (run, place) AS (SELECT run, row_number() OVER (ORDER BY held, k) FROM weights)`
  const rarest = (n: number) => `(SELECT group_concat(run, ' AND ') FROM placed WHERE place <= ${n})`
  const names = RUNS_TRIED.map((_, i) => `q${i}`)
  const most = names[names.length - 1]
  const table = longOnly ? CHUNKS : SHORT_RUNS
  const rowsOf = (query: string) => `(SELECT count(*) FROM ${table} WHERE ${table} MATCH ${query} AND rowid <= first.id)`
  const choice = names.slice(0, -1).map((name) => `WHEN ${rowsOf(name)} <= ${rowsOf(most)} * ${ABOUT_AS_FEW} + 8 THEN ${name}`)
  return (
    `(${weighed}, tried (${names.join(', ')}) AS MATERIALIZED (SELECT ${RUNS_TRIED.map(rarest).join(', ')}), ` +
    `first (id) AS MATERIALIZED (SELECT max(rowid) FROM (SELECT rowid FROM ${table} WHERE ${table} MATCH (SELECT ${names[0]} FROM tried) ORDER BY rowid LIMIT ${ROWS_TRIED})) ` +
    `SELECT CASE ${choice.join(' ')} ELSE ${most} END FROM tried, first)`
  )
}

/** Whether a short row may hold TEXT: one not longer than a short row is. */
export function shortRowsMayHold(text: string): boolean {
  return charsBeforeNul(text).length <= HEAD_CHARS
}

/**
 * The long rows (ALIAS) chunked whole when the least key of those still to chunk was BELOW (a
 * placeholder, see `CHUNKED_BELOW`): those with lower keys, but the ones never chunked. Rows are
 * chunked while a count runs, never unchunked but by a delete or an edit: so a count can take the
 * rows chunked at one moment from the index, and test the others later, without missing a row.
 */
export function chunkedRows(alias: string, below: string): string {
  return `(${alias}.key < ${below} AND NOT ${testedWhole(alias)})`
}

/** The long rows (ALIAS) that `chunkedRows` leaves out. */
export function unchunkedRows(alias: string, below: string): string {
  return `(${alias}.key >= ${below} OR ${testedWhole(alias)})`
}

/** The least key of the long rows still to chunk (past every key when none is). */
export const CHUNKED_BELOW = `coalesce((SELECT min(key) FROM ${LONG_ROWS} l WHERE ${testedWhole('l')} AND coalesce(l.needed, 0) >= 0), (SELECT coalesce(max(key), 0) + 1 FROM ${LONG_ROWS}))`

/** The placeholders of ids from FROM (inclusive) to TO (exclusive): a count made in parts. */
export interface IdRangeParams {
  from: string
  to: string
}

/**
 * Which rows `candidateRows` gives: all of them, or those of the long rows alone; or the long rows
 * the index does not hold whole since a moment (see `unchunkedRows`).
 */
export type CandidateRows = 'all' | 'long' | 'unchunked'

/** The size in bytes of what a row must hold for holding TEXT (a LIKE pattern ends at a NUL). */
export function bytesHeld(text: string): number {
  return utf8.encode(charsBeforeNul(text).join('')).length
}

const utf8 = new TextEncoder()

/**
 * The ids of the rows to test (duplicates among them), QUERY being the placeholder of the index's
 * query and BYTES that of the size a row must have at least (`bytesHeld`); of long rows only where
 * WHICH says so; CHUNKEDBELOW the placeholder of the key `unchunkedRows` asks for.
 */
export function candidateRows(query: string, which: CandidateRows, bytes: string, range?: IdRangeParams, chunkedBelow?: string): string {
  const within = (column: string) => (range ? ` AND ${column} >= ${range.from} AND ${column} < ${range.to}` : '')
  const short = `SELECT rowid FROM ${SHORT_RUNS} WHERE ${SHORT_RUNS} MATCH ${query}${within('rowid')}`
  // Of a range, only the chunks of its long rows' keys are looked up.
  const keys = (end: string) => `(SELECT ${end}(key) FROM ${LONG_ROWS} WHERE id >= ${range?.from} AND id < ${range?.to})`
  const chunksWithin = range ? ` AND rowid >= ${keys('min')} << ${CHUNK_KEY_BITS} AND rowid < (${keys('max')} + 1) << ${CHUNK_KEY_BITS}` : ''
  const longRows = (condition: string) => `SELECT l.id FROM ${LONG_ROWS} l WHERE ${condition} AND l.bytes >= ${bytes}${within('l.id')}`
  const chunked = longRows(`l.key IN (SELECT rowid >> ${CHUNK_KEY_BITS} FROM ${CHUNKS} WHERE ${CHUNKS} MATCH ${query}${chunksWithin})`)
  const whole = longRows(testedWhole('l'))
  if (which === 'unchunked') return longRows(unchunkedRows('l', chunkedBelow!))
  if (which === 'long') return `${chunked} UNION ALL ${whole}`
  return `${short} UNION ALL ${chunked} UNION ALL ${whole}`
}
