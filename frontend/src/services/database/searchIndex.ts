import type Database from '@/host/sql'
import { CREATE_ITEM_INDEXES, ITEM_INDEXES } from './schema'

// A trigram index of the rows' texts and file paths (SQLite FTS5, kept beside the table through
// triggers), so a search for a word of three or more characters reads the rows that hold it instead
// of every row. The search still answers exactly what its LIKE test does: the index only narrows the
// rows the test runs on, and it is left out where it cannot (shorter words, or before it is built).
//
// An existing history is indexed in steps after the start (`buildSearchIndexStep`), never in one
// statement that would hold the database. The progress row says which rows are in the index: those
// with ids up to `indexed_to`, and every row made after the index was (ids past `build_to`). The
// triggers keep exactly those rows, so a step never indexes a row twice.

export const SEARCH_INDEX = 'clipboard_search'

const IN_INDEX = (id: string) =>
  `(${id} <= (SELECT indexed_to FROM clipboard_search_progress) OR ${id} > (SELECT build_to FROM clipboard_search_progress))`

const DELETE_TRIGGER = `CREATE TRIGGER IF NOT EXISTS clipboard_search_delete AFTER DELETE ON clipboard_items WHEN ${IN_INDEX('old.id')} BEGIN
  INSERT INTO ${SEARCH_INDEX} (${SEARCH_INDEX}, rowid, content, file_path) VALUES ('delete', old.id, old.content, old.file_path);
END`

// One call, in one transaction: another window making it at the same time finds it made.
const CREATE_SEARCH_INDEX = `BEGIN IMMEDIATE;
CREATE VIRTUAL TABLE IF NOT EXISTS ${SEARCH_INDEX} USING fts5(content, file_path, content='clipboard_items', content_rowid='id', tokenize='trigram');
CREATE TABLE IF NOT EXISTS clipboard_search_progress (id INTEGER PRIMARY KEY CHECK (id = 1), indexed_to INTEGER NOT NULL, build_to INTEGER NOT NULL);
INSERT OR IGNORE INTO clipboard_search_progress (id, indexed_to, build_to) SELECT 1, 0, COALESCE(MAX(id), 0) FROM clipboard_items;
CREATE TRIGGER IF NOT EXISTS clipboard_search_insert AFTER INSERT ON clipboard_items WHEN ${IN_INDEX('new.id')} BEGIN
  INSERT INTO ${SEARCH_INDEX} (rowid, content, file_path) VALUES (new.id, new.content, new.file_path);
END;
${DELETE_TRIGGER};
CREATE TRIGGER IF NOT EXISTS clipboard_search_update AFTER UPDATE OF content, file_path ON clipboard_items WHEN ${IN_INDEX('old.id')} BEGIN
  INSERT INTO ${SEARCH_INDEX} (${SEARCH_INDEX}, rowid, content, file_path) VALUES ('delete', old.id, old.content, old.file_path);
  INSERT INTO ${SEARCH_INDEX} (rowid, content, file_path) VALUES (new.id, new.content, new.file_path);
END;
COMMIT`

/** Makes the index where it is missing; an older history is then indexed by the steps. */
export async function createSearchIndex(db: Database): Promise<void> {
  await db.execute(CREATE_SEARCH_INDEX)
}

/** Rows one step of the build indexes: a few megabytes of text at most in usual histories. */
export const SEARCH_INDEX_STEP_ROWS = 500

// Where a step ends: at its last row, and never past the rows the build is for.
const STEP_END = (progress: string) =>
  `MIN(${progress}.build_to, COALESCE((SELECT n.id FROM clipboard_items n WHERE n.id > ${progress}.indexed_to ORDER BY n.id LIMIT 1 OFFSET $1 - 1), ${progress}.build_to))`

const BUILD_STEP = `BEGIN IMMEDIATE;
INSERT INTO ${SEARCH_INDEX} (rowid, content, file_path)
  SELECT ci.id, ci.content, ci.file_path FROM clipboard_items ci, clipboard_search_progress p WHERE ci.id > p.indexed_to AND ci.id <= ${STEP_END('p')};
UPDATE clipboard_search_progress SET indexed_to = ${STEP_END('clipboard_search_progress')};
COMMIT;
SELECT indexed_to >= build_to AS built FROM clipboard_search_progress`

/** Indexes the next rows of an older history; answers whether every row is in the index now. */
export async function buildSearchIndexStep(db: Database, rows = SEARCH_INDEX_STEP_ROWS): Promise<boolean> {
  const [state] = await db.select<{ built: number }[]>(BUILD_STEP, [rows])
  return Boolean(state?.built)
}

/** Whether every row is in the index, so that searches may use it. */
export async function searchIndexBuilt(db: Database): Promise<boolean> {
  const [state] = await db.select<{ built: number }[]>('SELECT indexed_to >= build_to AS built FROM clipboard_search_progress')
  return Boolean(state?.built)
}

/**
 * Deletes every row in one transaction. Row by row, each delete would also take the row out of the
 * index and out of every index of the table: those go whole instead (the index emptied at once, the
 * table's indexes and the delete trigger dropped and made again), which takes a fraction of the time.
 */
export const DELETE_ALL_ROWS = [
  'BEGIN IMMEDIATE',
  'DROP TRIGGER IF EXISTS clipboard_search_delete',
  ...Object.keys(ITEM_INDEXES).map((name) => `DROP INDEX IF EXISTS ${name}`),
  `INSERT INTO ${SEARCH_INDEX} (${SEARCH_INDEX}) VALUES ('delete-all')`,
  'DELETE FROM item_tags',
  'DELETE FROM clipboard_items',
  ...CREATE_ITEM_INDEXES,
  DELETE_TRIGGER,
  'COMMIT',
].join(';\n')

/** The index's query for values that hold TEXT: one quoted phrase, so nothing in it is syntax. */
export function indexPhrase(text: string): string {
  return `"${text.replace(/"/g, '""')}"`
}

/** The index is made of runs of three characters: a shorter text has none to look up. */
export function indexCanFind(text: string): boolean {
  return [...text].length >= 3
}

// The index folds case by Unicode, LIKE only ASCII letters. They agree on an ASCII character that
// nothing else folds to and on one without case. "k" and "s" are also what the Kelvin sign and the
// long s fold to, and the index reads U+FFFE and U+FFFF as U+FFFD: those are left to LIKE, as is
// every other character with case.
const ASCII = /^[\0-\x7f]$/

function foldsOnlyAsLike(c: string): boolean {
  if (ASCII.test(c)) return !/[ksKS]/.test(c)
  if (c >= '\ufffd' && c <= '\uffff') return false
  return c.toLowerCase() === c && c.toUpperCase() === c
}

/** Whether the index finds exactly the values LIKE does for TEXT, so that LIKE need not run after it. */
export function indexMatchesLike(text: string): boolean {
  return [...text].every(foldsOnlyAsLike)
}

/** How much of a copied text the index looks for to find rows holding exactly that text. */
const HEAD_CHARS = 64

/**
 * The phrase whose rows include every row holding exactly TEXT (a row holding TEXT holds its head),
 * or undefined when its head has none the index can look for.
 */
export function phraseForWhole(text: string): string | undefined {
  const head = [...text.slice(0, 2 * HEAD_CHARS)].slice(0, HEAD_CHARS).join('')
  return indexCanFind(head) && !head.includes('\0') ? indexPhrase(head) : undefined
}

/** The rows whose text or path holds the phrase bound as PHRASE, by the index. */
export const indexedRows = (phrase: string) => `SELECT rowid FROM ${SEARCH_INDEX} WHERE ${SEARCH_INDEX} MATCH ${phrase}`

/** How many rows hold the phrase bound as PHRASE, counted in the index alone. */
export const indexedCount = (phrase: string) => `SELECT COUNT(*) AS total FROM ${SEARCH_INDEX} WHERE ${SEARCH_INDEX} MATCH ${phrase}`
