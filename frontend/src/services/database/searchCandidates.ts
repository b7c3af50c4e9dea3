import { CHUNK_KEY_BITS, CHUNK_OVERLAP, CHUNKS, HEAD_CHARS, LONG_ROWS, SHORT_RUNS, testedWhole } from './searchIndex'

// The rows a text test has to run on once the index holds every row: the short rows that hold each
// of a few runs of three characters of the text, the long rows with a chunk that holds each of
// them, and the long rows not fully chunked. A row that holds the text holds every run of it, and a
// piece of the text of up to CHUNK_OVERLAP + 1 characters lies whole in one chunk wherever a long
// row holds it: so the runs are taken from such a piece, no row the test would pass is left out,
// the test itself then decides, and the answer is that of testing every row.

/** At most this many runs of a text are looked up: a long text needs no more. */
export const RUNS_LOOKED_UP = 16

/**
 * Of a text with more runs than are looked up, this many (spread over its piece) are weighed by how
 * many rows hold them, and the rarest are looked up.
 */
const RUNS_WEIGHED = 32

/** The piece of a text whose runs are looked up. */
const PIECE_CHARS = CHUNK_OVERLAP + 1

/** The characters of TEXT up to its first NUL (a LIKE pattern ends there). */
export function charsBeforeNul(text: string): string[] {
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
  if (runs.length <= RUNS_LOOKED_UP) return { query: runs.map(quoted).join(' AND ') }
  const first = spread(runs, RUNS_LOOKED_UP)
  const rest = spread(runs.filter((run) => !first.includes(run)), RUNS_WEIGHED - first.length)
  return { weighed: [...first, ...rest].map(quoted) }
}

/**
 * The query of `candidateQuery`'s answer as SQL: the placeholder of the query, or the rarest of the
 * runs weighed (WEIGHED the placeholder of their JSON array), each counted up to CAP (a placeholder)
 * in the short rows and in the chunks; ties go to the spread runs.
 */
export function pickedQuery(found: { query?: string; weighed?: string }, cap: string): string {
  if (found.query) return found.query
  const held = (table: string) => `(SELECT count(*) FROM (SELECT 1 FROM ${table} WHERE ${table} MATCH w.value LIMIT ${cap}))`
  return (
    `(SELECT group_concat(run, ' AND ') FROM (SELECT w.value AS run FROM json_each(${found.weighed}) w ` +
    `ORDER BY ${held(SHORT_RUNS)} + ${held(CHUNKS)}, w.key LIMIT ${RUNS_LOOKED_UP}))`
  )
}

/** Whether a short row may hold TEXT: one not longer than a short row is. */
export function shortRowsMayHold(text: string): boolean {
  return charsBeforeNul(text).length <= HEAD_CHARS
}

/** The placeholders of ids from FROM (inclusive) to TO (exclusive): a count made in parts. */
export interface IdRangeParams {
  from: string
  to: string
}

/** Which rows `candidateRows` gives: all of them, those of the long rows alone, or of the short ones. */
export type CandidateRows = 'all' | 'long' | 'short'

/** The size in bytes of what a row must hold for holding TEXT (a LIKE pattern ends at a NUL). */
export function bytesHeld(text: string): number {
  return utf8.encode(charsBeforeNul(text).join('')).length
}

const utf8 = new TextEncoder()

/**
 * The ids of the rows to test (duplicates among them), QUERY being the placeholder of the index's
 * query and BYTES that of the size a row must have at least (`bytesHeld`); of short rows only where
 * WHICH says so.
 */
export function candidateRows(query: string, which: CandidateRows, bytes: string, range?: IdRangeParams): string {
  const within = (column: string) => (range ? ` AND ${column} >= ${range.from} AND ${column} < ${range.to}` : '')
  const short = `SELECT rowid FROM ${SHORT_RUNS} WHERE ${SHORT_RUNS} MATCH ${query}${within('rowid')}`
  const chunked = `SELECT l.id FROM ${LONG_ROWS} l WHERE l.key IN (SELECT rowid >> ${CHUNK_KEY_BITS} FROM ${CHUNKS} WHERE ${CHUNKS} MATCH ${query}) AND l.bytes >= ${bytes}${within('l.id')}`
  const whole = `SELECT l.id FROM ${LONG_ROWS} l WHERE ${testedWhole('l')} AND l.bytes >= ${bytes}${within('l.id')}`
  if (which === 'short') return short
  if (which === 'long') return `${chunked} UNION ALL ${whole}`
  return `${short} UNION ALL ${chunked} UNION ALL ${whole}`
}
