import type Database from '@/host/sql'
import { CREATE_ITEM_INDEXES, ITEM_INDEXES } from './schema'

// What makes a search or a copy's repeat check read a few rows instead of every row, kept beside
// the table by triggers:
// - a trigram index (SQLite FTS5, rows' ids only) of the head of every text and file path: the
//   first HEAD_CHARS characters, so that storing, editing or deleting even a text of megabytes
//   costs the index no more than a short one does, and the index stays a fraction of the text;
// - the rows whose text or path goes on past its head (`clipboard_heads_long`): a search tests
//   those itself;
// - the texts' keys (their size in bytes and first characters, `clipboard_text_keys`), which find
//   the rows a copied text may repeat.
// Rows found through them are always tested by the search's own rule, so the answers are exactly
// those of testing every row.
//
// An existing history is indexed in steps after the start (`buildSearchIndexStep`), each bounded
// by the text it reads, never in one statement that would hold the database. The progress row says
// which rows are indexed: those with ids up to `indexed_to`, and every row made after the index was
// (ids past `build_to`). The triggers keep exactly those rows, so a step never indexes a row twice.

export const SEARCH_INDEX = 'clipboard_heads'
export const LONG_ROWS = 'clipboard_heads_long'
export const TEXT_KEYS = 'clipboard_text_keys'
const PROGRESS = 'clipboard_heads_progress'

/** How many characters of each text and path the index holds. */
export const HEAD_CHARS = 8192

/** How many characters of a text its key holds, beside its size. */
const KEY_CHARS = 16

const head = (value: string) => `substr(${value}, 1, ${HEAD_CHARS})`
// substr stops at a NUL, so a value holding one is indexed up to it and tested whole.
const goesPastHead = (value: string) =>
  `CASE WHEN substr(${value}, ${HEAD_CHARS + 1}, 1) <> '' THEN 1 ELSE instr(${value}, char(0)) > 0 END`
const isLong = (row: string) => `(${goesPastHead(`${row}.content`)} OR ${goesPastHead(`${row}.file_path`)})`

/** The key columns of a text, the same for the stored text as for one looked for. */
export const keyBytes = (value: string) => `length(CAST(${value} AS BLOB))`
export const keyHead = (value: string) => `substr(${value}, 1, ${KEY_CHARS})`

const IN_INDEX = (id: string) => `(${id} <= (SELECT indexed_to FROM ${PROGRESS}) OR ${id} > (SELECT build_to FROM ${PROGRESS}))`

const ADD_ROW = (row: string) => `INSERT INTO ${SEARCH_INDEX} (rowid, content, file_path) VALUES (${row}.id, ${head(`${row}.content`)}, ${head(`${row}.file_path`)});
  INSERT INTO ${LONG_ROWS} (id) SELECT ${row}.id WHERE ${isLong(row)};
  INSERT INTO ${TEXT_KEYS} (bytes, head, id) SELECT ${keyBytes(`${row}.content`)}, ${keyHead(`${row}.content`)}, ${row}.id WHERE ${row}.content IS NOT NULL;`

// The index is told exactly what it was given for the row; the key is found by the same columns.
const REMOVE_ROW = (row: string) => `INSERT INTO ${SEARCH_INDEX} (${SEARCH_INDEX}, rowid, content, file_path) VALUES ('delete', ${row}.id, ${head(`${row}.content`)}, ${head(`${row}.file_path`)});
  DELETE FROM ${LONG_ROWS} WHERE id = ${row}.id;
  DELETE FROM ${TEXT_KEYS} WHERE bytes = ${keyBytes(`${row}.content`)} AND head = ${keyHead(`${row}.content`)} AND id = ${row}.id;`

const DELETE_TRIGGER = `CREATE TRIGGER IF NOT EXISTS clipboard_heads_delete AFTER DELETE ON clipboard_items WHEN ${IN_INDEX('old.id')} BEGIN
  ${REMOVE_ROW('old')}
END`

// The index made by earlier versions held every text whole: it is let go of in steps (see
// retireOldIndexStep) under a name of its own, so that a version that still uses it makes a new one.
const OLD_INDEX = 'clipboard_search'
const RETIRED_INDEX = 'clipboard_search_retired'
const RETIRE_OLD_INDEX = `BEGIN IMMEDIATE;
DROP TRIGGER IF EXISTS clipboard_search_insert;
DROP TRIGGER IF EXISTS clipboard_search_delete;
DROP TRIGGER IF EXISTS clipboard_search_update;
DROP TABLE IF EXISTS clipboard_search_progress;
DROP TABLE IF EXISTS ${RETIRED_INDEX};
ALTER TABLE ${OLD_INDEX} RENAME TO ${RETIRED_INDEX};
COMMIT`

// One call, in one transaction: another window making it at the same time finds it made.
const CREATE_SEARCH_INDEX = `BEGIN IMMEDIATE;
CREATE VIRTUAL TABLE IF NOT EXISTS ${SEARCH_INDEX} USING fts5(content, file_path, content='', detail=none, tokenize='trigram');
CREATE TABLE IF NOT EXISTS ${LONG_ROWS} (id INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS ${TEXT_KEYS} (bytes INTEGER NOT NULL, head TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (bytes, head, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ${PROGRESS} (id INTEGER PRIMARY KEY CHECK (id = 1), indexed_to INTEGER NOT NULL, build_to INTEGER NOT NULL);
INSERT OR IGNORE INTO ${PROGRESS} (id, indexed_to, build_to) SELECT 1, 0, COALESCE(MAX(id), 0) FROM clipboard_items;
CREATE TRIGGER IF NOT EXISTS clipboard_heads_insert AFTER INSERT ON clipboard_items WHEN ${IN_INDEX('new.id')} BEGIN
  ${ADD_ROW('new')}
END;
${DELETE_TRIGGER};
CREATE TRIGGER IF NOT EXISTS clipboard_heads_update AFTER UPDATE OF content, file_path ON clipboard_items WHEN ${IN_INDEX('old.id')} BEGIN
  ${REMOVE_ROW('old')}
  ${ADD_ROW('new')}
END;
COMMIT`

const tableExists = async (db: Database, name: string) =>
  (await db.select<unknown[]>("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1", [name])).length > 0

/** Makes the index where it is missing; an older history is then indexed by the steps. */
export async function createSearchIndex(db: Database): Promise<void> {
  if (await tableExists(db, OLD_INDEX)) {
    try {
      await db.execute(RETIRE_OLD_INDEX)
    } catch (err) {
      // Another window retired it between our look and ours.
      if (await tableExists(db, OLD_INDEX)) throw err
    }
  }
  await db.execute(CREATE_SEARCH_INDEX)
}

// Writing a row into the search index or taking it out costs about its head, and reading it costs
// its whole text: work done on many rows at once (indexing an older history, retention's deletes)
// is cut into steps by both, so that no step holds the database for long, whatever the rows hold.

/** What one step may do at most, in characters: of heads indexed or unindexed, and of text read. */
export interface StepBudget {
  headChars: number
  textChars: number
}

/** Some tens of milliseconds of work, the most for heads of Chinese (whose runs are all different). */
const STEP_BUDGET: StepBudget = { headChars: 16 * HEAD_CHARS, textChars: 4_000_000 }

/** How many of ROWS, from the first on, one step takes within BUDGET: at least one, when there is one. */
export function rowsWithin(rows: readonly { size: number | null }[], budget: StepBudget = STEP_BUDGET): number {
  let headChars = 0
  let textChars = 0
  for (let i = 0; i < rows.length; i++) {
    const size = Math.max(0, rows[i].size ?? 0)
    headChars += Math.min(size, HEAD_CHARS)
    textChars += size
    if (i > 0 && (headChars > budget.headChars || textChars > budget.textChars)) return i
  }
  return rows.length
}

/** The size of row ROW (an alias): its text's length, or else its path's; what `rowsWithin` weighs. */
export const ROW_SIZE = (row: string) => `coalesce(${row}.chars, length(${row}.file_path), 0)`

/** Rows one step of the build weighs at most; its budget decides how many of them it takes. */
const STEP_ROWS = 500

/** The size of each row the build has still to index, the next ones first. */
const STEP_PLAN = `SELECT ci.id, ${ROW_SIZE('ci')} AS size FROM clipboard_items ci, ${PROGRESS} p
  WHERE ci.id > p.indexed_to AND ci.id <= p.build_to ORDER BY ci.id LIMIT ${STEP_ROWS}`

const STEP_ROWS_RANGE = `FROM clipboard_items ci, ${PROGRESS} p WHERE ci.id > p.indexed_to AND ci.id <= min($1, p.build_to)`
const BUILD_STEP = `BEGIN IMMEDIATE;
INSERT INTO ${SEARCH_INDEX} (rowid, content, file_path) SELECT ci.id, ${head('ci.content')}, ${head('ci.file_path')} ${STEP_ROWS_RANGE};
INSERT INTO ${LONG_ROWS} (id) SELECT ci.id ${STEP_ROWS_RANGE} AND ${isLong('ci')};
INSERT INTO ${TEXT_KEYS} (bytes, head, id) SELECT ${keyBytes('ci.content')}, ${keyHead('ci.content')}, ci.id ${STEP_ROWS_RANGE} AND ci.content IS NOT NULL;
UPDATE ${PROGRESS} SET indexed_to = max(indexed_to, min($1, build_to));
COMMIT;
SELECT indexed_to >= build_to AS built FROM ${PROGRESS}`

/**
 * Indexes the next rows of an older history, as many as BUDGET allows, after letting go of a step
 * of the index earlier versions made; answers whether every row is in the index now.
 */
export async function buildSearchIndexStep(db: Database, budget: StepBudget = STEP_BUDGET): Promise<boolean> {
  if (await retireOldIndexStep(db)) return false
  const rows = await db.select<{ id: number; size: number }[]>(STEP_PLAN)
  const taken = rowsWithin(rows, budget)
  // Every row left fits: the step goes to the end of the build, past the ids of rows deleted since.
  const end = taken === rows.length && rows.length < STEP_ROWS ? Number.MAX_SAFE_INTEGER : rows[taken - 1].id
  const [state] = await db.select<{ built: number }[]>(BUILD_STEP, [end])
  return Boolean(state?.built)
}

/** Whether every row is in the index, so that searches and repeat checks may use it. */
export async function searchIndexBuilt(db: Database): Promise<boolean> {
  const [state] = await db.select<{ built: number }[]>(`SELECT indexed_to >= build_to AS built FROM ${PROGRESS}`)
  return Boolean(state?.built)
}

/** Blocks of the earlier versions' index one step deletes: a few megabytes. */
const RETIRE_STEP_BLOCKS = 1000

/**
 * Deletes a step of the blocks of the earlier versions' index, and the index itself once none is
 * left; answers whether there was any of it. Dropped whole, it would hold the database for seconds.
 * Its first rows (ids up to 10) say how the rest is laid out: it is opened by them to be dropped.
 * Where SQLite guards an index's own tables, it goes whole.
 */
export async function retireOldIndexStep(db: Database): Promise<boolean> {
  if (!(await tableExists(db, RETIRED_INDEX))) return false
  try {
    const deleted = await db.execute(
      `DELETE FROM ${RETIRED_INDEX}_data WHERE rowid IN (SELECT rowid FROM ${RETIRED_INDEX}_data WHERE rowid > 10 LIMIT ${RETIRE_STEP_BLOCKS})`,
    )
    if (deleted.rowsAffected > 0) return true
  } catch (err) {
    if (!/may not be modified/.test(String(err))) throw err
  }
  await db.execute(`DROP TABLE IF EXISTS ${RETIRED_INDEX}`)
  return true
}

/**
 * Deletes every row in one transaction. Row by row, each delete would also take the row out of the
 * index and out of every index of the table: those go whole instead (the index emptied at once, the
 * table's indexes and the delete trigger dropped and made again), which takes a fraction of the time.
 */
export const DELETE_ALL_ROWS = [
  'BEGIN IMMEDIATE',
  'DROP TRIGGER IF EXISTS clipboard_heads_delete',
  ...Object.keys(ITEM_INDEXES).map((name) => `DROP INDEX IF EXISTS ${name}`),
  `INSERT INTO ${SEARCH_INDEX} (${SEARCH_INDEX}) VALUES ('delete-all')`,
  `DELETE FROM ${LONG_ROWS}`,
  `DELETE FROM ${TEXT_KEYS}`,
  // No row is left for the build to index.
  `UPDATE ${PROGRESS} SET indexed_to = build_to`,
  'DELETE FROM item_tags',
  'DELETE FROM clipboard_items',
  ...CREATE_ITEM_INDEXES,
  DELETE_TRIGGER,
  'COMMIT',
].join(';\n')
