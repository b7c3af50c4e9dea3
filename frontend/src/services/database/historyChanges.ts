// How many rows were added to the history, and how many changes of any other kind it saw (rows
// deleted or rewritten, tags bound or unbound), kept by triggers whoever writes: a count made in
// parts tells by them whether the rows changed while it ran.

const TABLE = 'clipboard_changes'

export const COUNT_DELETES = `CREATE TRIGGER IF NOT EXISTS clipboard_changes_delete AFTER DELETE ON clipboard_items BEGIN
  UPDATE ${TABLE} SET altered = altered + 1;
END`

export const COUNT_TAG_DELETES = `CREATE TRIGGER IF NOT EXISTS clipboard_changes_tag_delete AFTER DELETE ON item_tags BEGIN
  UPDATE ${TABLE} SET altered = altered + 1;
END`

/** The table and its triggers; statements of one transaction that creates the search index. */
export const COUNT_CHANGES = [
  `CREATE TABLE IF NOT EXISTS ${TABLE} (id INTEGER PRIMARY KEY CHECK (id = 1), added INTEGER NOT NULL, altered INTEGER NOT NULL)`,
  `INSERT OR IGNORE INTO ${TABLE} (id, added, altered) VALUES (1, 0, 0)`,
  `CREATE TRIGGER IF NOT EXISTS clipboard_changes_insert AFTER INSERT ON clipboard_items BEGIN
  UPDATE ${TABLE} SET added = added + 1;
END`,
  COUNT_DELETES,
  `CREATE TRIGGER IF NOT EXISTS clipboard_changes_update AFTER UPDATE ON clipboard_items BEGIN
  UPDATE ${TABLE} SET altered = altered + 1;
END`,
  `CREATE TRIGGER IF NOT EXISTS clipboard_changes_tag_insert AFTER INSERT ON item_tags BEGIN
  UPDATE ${TABLE} SET altered = altered + 1;
END`,
  COUNT_TAG_DELETES,
].join(';\n')

/** What the history looked like at one moment, for telling whether it changed since. */
export interface HistoryState {
  /** The lowest and highest ids, NULL without rows: rows added since have higher ones. */
  low: number | null
  high: number | null
  /** The counters; NULL where the search index (which makes them) could not be made. */
  added: number | null
  altered: number | null
}

/**
 * The history's lowest and highest ids: each its own query, which reads one end of the table where
 * min and max side by side would read every row.
 */
export const ID_BOUNDS = '(SELECT min(id) FROM clipboard_items) AS low, (SELECT max(id) FROM clipboard_items) AS high'

/** The counters of `HistoryState`, for a SELECT of its own. */
export const CHANGE_COUNTS = `(SELECT added FROM ${TABLE}) AS added, (SELECT altered FROM ${TABLE}) AS altered`

/**
 * The columns of the history's state now (with COUNTED, its counters are there) and, as `newer`, of
 * how many rows have ids past AFTER (a placeholder).
 */
export function stateColumns(counted: boolean, after: string): string {
  const counts = counted ? CHANGE_COUNTS : 'NULL AS added, NULL AS altered'
  return `${ID_BOUNDS}, ${counts}, (SELECT COUNT(*) FROM clipboard_items WHERE id > ${after}) AS newer`
}
