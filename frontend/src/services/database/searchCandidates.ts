import { LONG_ROWS, SEARCH_INDEX } from './searchIndex'

// The rows a text test has to run on once the index holds every row: those whose heads hold each
// of a few runs of three characters of the text, and the rows that go on past their heads. A row
// that holds the text holds every run of it, so no row the test would pass is left out; the test
// itself then decides, and the answer is that of testing every row.

/** At most this many runs of a text are looked up, spread over it: a long text needs no more. */
const RUNS_LOOKED_UP = 16

/**
 * The distinct runs of three characters of TEXT, in the order they come, up to its first NUL (a
 * LIKE pattern ends there; a longer test finds the NUL in long rows only, which are tested anyway).
 */
function runsOf(text: string): string[] {
  const nul = text.indexOf('\0')
  const chars = [...(nul < 0 ? text : text.slice(0, nul))]
  const runs = new Set<string>()
  for (let i = 0; i + 3 <= chars.length; i++) runs.add(chars[i] + chars[i + 1] + chars[i + 2])
  return [...runs]
}

/**
 * The index's query for rows whose heads hold a few runs of TEXT (each a quoted string, so nothing
 * in it is syntax), or undefined when TEXT has no run to look up.
 */
export function candidateQuery(text: string): string | undefined {
  const runs = runsOf(text)
  if (runs.length === 0) return undefined
  const picked =
    runs.length <= RUNS_LOOKED_UP
      ? runs
      : [...new Set(Array.from({ length: RUNS_LOOKED_UP }, (_, i) => runs[Math.round((i * (runs.length - 1)) / (RUNS_LOOKED_UP - 1))]))]
  return picked.map((run) => `"${run.replace(/"/g, '""')}"`).join(' AND ')
}

/** The placeholders of ids from FROM (inclusive) to TO (exclusive): a count made in parts. */
export interface IdRangeParams {
  from: string
  to: string
}

/** The ids of the rows to test, QUERY being the placeholder of `candidateQuery`'s answer. */
export function candidateRows(query: string, range?: IdRangeParams): string {
  const within = (column: string) => (range ? ` AND ${column} >= ${range.from} AND ${column} < ${range.to}` : '')
  const longWithin = range ? ` WHERE id >= ${range.from} AND id < ${range.to}` : ''
  return `SELECT rowid FROM ${SEARCH_INDEX} WHERE ${SEARCH_INDEX} MATCH ${query}${within('rowid')} UNION ALL SELECT id FROM ${LONG_ROWS}${longWithin}`
}
