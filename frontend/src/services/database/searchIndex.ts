import type Database from '@/host/sql'
import { COUNT_CHANGES, COUNT_DELETES, COUNT_TAG_DELETES } from './historyChanges'
import { retireEarlierIndexes, retireOldIndexStep } from './retiredIndexes'
import { CREATE_ITEM_INDEXES, ITEM_INDEXES } from './schema'

// What makes a search or a copy's repeat check read a few rows instead of every row, kept beside
// the table by triggers (SQLite FTS5 tables holding rows' ids only):
// - the short rows (text and path within HEAD_CHARS characters, no NUL) whole, twice: by runs of
//   three characters (`clipboard_index_runs`) and by words (`clipboard_index_words`);
// - the long rows in chunks of HEAD_CHARS characters that overlap by CHUNK_OVERLAP, twice as well
//   (`clipboard_index_chunks` by runs, `clipboard_index_chunk_words` by words, keyed by the row's
//   key in `clipboard_index_long` and the chunk's number). A row's first chunk, its head, is indexed as the row is stored, so that storing,
//   editing or deleting even a text of megabytes costs the index no more than a short one does; the
//   rest of its text is indexed after it, in steps (see longRowChunks). Until every chunk of a row
//   is in, a search tests the row itself, as it does rows too large to chunk or holding a NUL;
// - the texts' keys (their size in bytes and first characters, `clipboard_index_keys`), which find
//   the rows a copied text may repeat.
// Rows found through them are tested by the search's own rule wherever the index cannot tell, so
// the answers are exactly those of testing every row.
//
// An existing history is indexed in steps after the start (`buildSearchIndexStep`), each bounded
// by the text it reads, never in one statement that would hold the database. The progress row says
// which rows are indexed: those with ids up to `indexed_to`, and every row made after the index was
// (ids past `build_to`). The triggers keep exactly those rows, so a step never indexes a row twice.

export const SHORT_RUNS = 'clipboard_index_runs'
export const SHORT_WORDS = 'clipboard_index_words'
export const CHUNKS = 'clipboard_index_chunks'
export const CHUNK_WORDS = 'clipboard_index_chunk_words'
export const LONG_ROWS = 'clipboard_index_long'
export const RETIRED_CHUNKS = 'clipboard_index_retired'
export const TEXT_KEYS = 'clipboard_index_keys'
const PROGRESS = 'clipboard_index_progress'

/** How many characters a short row holds at most, and each chunk of a long row beside its overlap. */
export const HEAD_CHARS = 8192

/**
 * How many characters each chunk after the first repeats of the one before it: a text of up to one
 * more than this lies whole in one chunk wherever a row holds it.
 */
export const CHUNK_OVERLAP = 1024

/** A chunk's id: the row's key shifted by these bits, plus the chunk's number. */
export const CHUNK_KEY_BITS = 12

/**
 * The largest text, in bytes, whose chunks are indexed: larger ones are tested whole (deleting or
 * editing a chunked row copies its chunks' text aside until a step takes them out of the index).
 */
export const MOST_CHUNKED_BYTES = 1 << 20

/** How many characters of a text its key holds, beside its size. */
const KEY_CHARS = 16

/** The key columns of a text, the same for the stored text as for one looked for. */
export const keyBytes = (value: string) => `length(CAST(${value} AS BLOB))`
export const keyHead = (value: string) => `substr(${value}, 1, ${KEY_CHARS})`

// A text function given a row's text in a trigger copies all of it first; its size, and a part of it
// as a blob, are had without a copy. So a long text's head is cut from the bytes it can lie in (4
// to a character), and a text of more bytes than those goes past its head without being read.
const HEAD_BYTES = 4 * HEAD_CHARS
const head = (value: string) => `substr(CAST(substr(CAST(${value} AS BLOB), 1, ${HEAD_BYTES}) AS TEXT), 1, ${HEAD_CHARS})`
// substr stops at a NUL, so a value holding one is indexed up to it and tested whole.
const goesPastHead = (value: string) =>
  `coalesce(CASE WHEN ${keyBytes(value)} > ${HEAD_BYTES} THEN 1 WHEN substr(${value}, ${HEAD_CHARS + 1}, 1) <> '' THEN 1 ELSE instr(${value}, char(0)) > 0 END, 0)`
const isLong = (row: string) => `(${goesPastHead(`${row}.content`)} OR ${goesPastHead(`${row}.file_path`)})`

/**
 * The size in bytes of the longer of ROW's text and path: a row holds a text only if it is at least
 * as long (LIKE folds ASCII letters alone, which keeps the size).
 */
const longerBytes = (row: string) => `max(coalesce(${keyBytes(`${row}.content`)}, 0), coalesce(${keyBytes(`${row}.file_path`)}, 0))`

/**
 * What ROW's chunks past its head are known to need as it is stored: none (-1) when its text and
 * path are too large to chunk, so that no step reads it again; else unknown (see longRowChunks).
 */
const neededAtFirst = (row: string) =>
  `(CASE WHEN coalesce(${keyBytes(`${row}.content`)}, 0) + coalesce(${keyBytes(`${row}.file_path`)}, 0) > ${MOST_CHUNKED_BYTES} THEN -1 END)`

/** The id of chunk NUMBER of the long row whose key is KEY. */
export const chunkId = (key: string, number: string) => `((${key} << ${CHUNK_KEY_BITS}) + ${number})`

/**
 * The long rows a search tests itself (alias L): those whose chunks are not all in the index yet
 * (`needed` is unknown until a step has looked at the row, and -1 where it is never chunked). The
 * same text as the partial index over them, so that lookups use it.
 */
export const testedWhole = (alias: string) => `(${alias}.needed IS NULL OR ${alias}.needed < 0 OR ${alias}.chunks < ${alias}.needed)`

/** The index of short rows and that of long rows' chunks, each by runs and by words: kept alike. */
const SHORT_INDEXES = [SHORT_RUNS, SHORT_WORDS]
const CHUNK_INDEXES = [CHUNKS, CHUNK_WORDS]

/**
 * The statements that give each of TABLES (or, DELETING, take out of it) the row id and the text
 * and path VALUES selects, REST following the SELECT's columns.
 */
const indexInto = (tables: string[], values: string, rest: string, deleting = false) =>
  tables
    .map((table) => `INSERT INTO ${table} (${deleting ? `${table}, ` : ''}rowid, content, file_path) SELECT ${deleting ? "'delete', " : ''}${values}${rest};`)
    .join('\n  ')
const shortRow = (row: string) => `${row}.id, ${row}.content, ${row}.file_path`
const rowHead = (row: string) => `${chunkId('l.key', '0')}, ${head(`${row}.content`)}, ${head(`${row}.file_path`)}`
const ofLongRow = (row: string) => ` FROM ${LONG_ROWS} l WHERE l.id = ${row}.id`

const IN_INDEX = (id: string) => `(${id} <= (SELECT indexed_to FROM ${PROGRESS}) OR ${id} > (SELECT build_to FROM ${PROGRESS}))`

// A row into the index: a short one whole (WHEN, a condition, for a row that may be long), a long
// one by its head (WHEN for a row that may be short), and its key.
const ADD_SHORT = (row: string, when = '') => indexInto(SHORT_INDEXES, shortRow(row), when)
const ADD_LONG = (row: string, when = '') => `INSERT INTO ${LONG_ROWS} (id, bytes, needed) SELECT ${row}.id, ${longerBytes(row)}, ${neededAtFirst(row)}${when};
  ${indexInto(CHUNK_INDEXES, rowHead(row), ofLongRow(row))}`
const ADD_KEY = (row: string) =>
  `INSERT INTO ${TEXT_KEYS} (bytes, head, id) SELECT ${keyBytes(`${row}.content`)}, ${keyHead(`${row}.content`)}, ${row}.id WHERE ${row}.content IS NOT NULL;`
const ADD_ROW = (row: string) => `${ADD_SHORT(row, ` WHERE NOT ${isLong(row)}`)}
  ${ADD_LONG(row, ` WHERE ${isLong(row)}`)}
  ${ADD_KEY(row)}`

// The index is told exactly what it was given for the row; the key is found by the same columns.
// A long row's chunks past its head go aside with their text, for a step to take out of the index.
const REMOVE_ROW = (row: string) => `${indexInto(SHORT_INDEXES, shortRow(row), ` WHERE NOT EXISTS (SELECT 1 FROM ${LONG_ROWS} WHERE id = ${row}.id)`, true)}
  ${indexInto(CHUNK_INDEXES, rowHead(row), ofLongRow(row), true)}
  INSERT INTO ${RETIRED_CHUNKS} (key, next, last, content, file_path) SELECT l.key, 1, l.chunks, ${chunksText(`${row}.content`, 'l.chunks')}, ${chunksText(`${row}.file_path`, 'l.chunks')} FROM ${LONG_ROWS} l WHERE l.id = ${row}.id AND l.chunks > 0;
  DELETE FROM ${LONG_ROWS} WHERE id = ${row}.id;
  DELETE FROM ${TEXT_KEYS} WHERE bytes = ${keyBytes(`${row}.content`)} AND head = ${keyHead(`${row}.content`)} AND id = ${row}.id;`

/** The text of chunks 1 to LAST of VALUE, from where the first of them starts. */
function chunksText(value: string, last: string): string {
  return `substr(${value}, ${HEAD_CHARS - CHUNK_OVERLAP + 1}, ${last} * ${HEAD_CHARS} + ${CHUNK_OVERLAP})`
}

/** Chunk NUMBER (1 on) of VALUE; of the text `chunksText` keeps when FROMKEPT. */
export function chunkText(value: string, number: string, fromKept = false): string {
  const start = fromKept ? `(${number} - 1) * ${HEAD_CHARS} + 1` : `${number} * ${HEAD_CHARS} - ${CHUNK_OVERLAP - 1}`
  return `substr(${value}, ${start}, ${HEAD_CHARS + CHUNK_OVERLAP})`
}

const DELETE_TRIGGER = `CREATE TRIGGER IF NOT EXISTS clipboard_index_delete AFTER DELETE ON clipboard_items WHEN ${IN_INDEX('old.id')} BEGIN
  ${REMOVE_ROW('old')}
END`

const TOKENS = {
  runs: "tokenize='trigram'",
  words: "tokenize='unicode61 remove_diacritics 0'",
}
const ids = (tokens: string) => `content='', detail=none, columnsize=0, ${tokens}`

// One call, in one transaction: another window making it at the same time finds it made. Short and
// long rows are stored by triggers of their own, so that storing a long row runs no statement that
// names its text to do nothing with it: each would cost a copy of a text of megabytes.
const CREATE_SEARCH_INDEX = `BEGIN IMMEDIATE;
CREATE VIRTUAL TABLE IF NOT EXISTS ${SHORT_RUNS} USING fts5(content, file_path, ${ids(TOKENS.runs)});
CREATE VIRTUAL TABLE IF NOT EXISTS ${SHORT_WORDS} USING fts5(content, file_path, ${ids(TOKENS.words)});
CREATE VIRTUAL TABLE IF NOT EXISTS ${CHUNKS} USING fts5(content, file_path, ${ids(TOKENS.runs)});
CREATE VIRTUAL TABLE IF NOT EXISTS ${CHUNK_WORDS} USING fts5(content, file_path, ${ids(TOKENS.words)});
CREATE TABLE IF NOT EXISTS ${LONG_ROWS} (key INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER NOT NULL UNIQUE, bytes INTEGER NOT NULL, chunks INTEGER NOT NULL DEFAULT 0, needed INTEGER);
CREATE INDEX IF NOT EXISTS ${LONG_ROWS}_whole ON ${LONG_ROWS} (key) WHERE ${testedWhole(LONG_ROWS)};
CREATE TABLE IF NOT EXISTS ${RETIRED_CHUNKS} (id INTEGER PRIMARY KEY, key INTEGER NOT NULL, next INTEGER NOT NULL, last INTEGER NOT NULL, content TEXT, file_path TEXT);
CREATE TABLE IF NOT EXISTS ${TEXT_KEYS} (bytes INTEGER NOT NULL, head TEXT NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (bytes, head, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ${PROGRESS} (id INTEGER PRIMARY KEY CHECK (id = 1), indexed_to INTEGER NOT NULL, build_to INTEGER NOT NULL);
INSERT OR IGNORE INTO ${PROGRESS} (id, indexed_to, build_to) SELECT 1, 0, COALESCE(MAX(id), 0) FROM clipboard_items;
CREATE TRIGGER IF NOT EXISTS clipboard_index_insert AFTER INSERT ON clipboard_items WHEN ${IN_INDEX('new.id')} AND NOT ${isLong('new')} BEGIN
  ${ADD_SHORT('new')}
  ${ADD_KEY('new')}
END;
CREATE TRIGGER IF NOT EXISTS clipboard_index_insert_long AFTER INSERT ON clipboard_items WHEN ${IN_INDEX('new.id')} AND ${isLong('new')} BEGIN
  ${ADD_LONG('new')}
  ${ADD_KEY('new')}
END;
${DELETE_TRIGGER};
CREATE TRIGGER IF NOT EXISTS clipboard_index_update AFTER UPDATE OF content, file_path ON clipboard_items WHEN ${IN_INDEX('old.id')} BEGIN
  ${REMOVE_ROW('old')}
  ${ADD_ROW('new')}
END;
${COUNT_CHANGES};
COMMIT`

/** Makes the index where it is missing (letting go of the earlier versions'); an older history is then indexed by the steps. */
export async function createSearchIndex(db: Database): Promise<void> {
  await retireEarlierIndexes(db)
  await db.execute(CREATE_SEARCH_INDEX)
}

// Writing a row into the search index or taking it out costs about its indexed text, and reading
// it costs its whole text: work done on many rows at once (indexing an older history, retention's
// deletes) is cut into steps by both, so that no step holds the database for long, whatever the
// rows hold.

/** What one step may do at most, in characters: of text indexed or unindexed, and of text read. */
export interface StepBudget {
  headChars: number
  textChars: number
}

/** Some tens of milliseconds of work, the most for heads of Chinese (whose runs are all different). */
export const STEP_BUDGET: StepBudget = { headChars: 16 * HEAD_CHARS, textChars: 4_000_000 }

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

const stepRows = (rows: string) => `FROM ${rows}, ${PROGRESS} p WHERE ci.id > p.indexed_to AND ci.id <= min($1, p.build_to)`
const STEP_ROWS_RANGE = stepRows('clipboard_items ci')
const BUILD_STEP = `BEGIN IMMEDIATE;
${ADD_SHORT('ci', ` ${STEP_ROWS_RANGE} AND NOT ${isLong('ci')}`)}
INSERT INTO ${LONG_ROWS} (id, bytes, needed) SELECT ci.id, ${longerBytes('ci')}, ${neededAtFirst('ci')} ${STEP_ROWS_RANGE} AND ${isLong('ci')};
${indexInto(CHUNK_INDEXES, rowHead('ci'), ` ${stepRows(`${LONG_ROWS} l JOIN clipboard_items ci ON ci.id = l.id`)}`)}
INSERT INTO ${TEXT_KEYS} (bytes, head, id) SELECT ${keyBytes('ci.content')}, ${keyHead('ci.content')}, ci.id ${STEP_ROWS_RANGE} AND ci.content IS NOT NULL;
UPDATE ${PROGRESS} SET indexed_to = max(indexed_to, min($1, build_to));
COMMIT;
SELECT indexed_to >= build_to AS built FROM ${PROGRESS}`

/**
 * Indexes the next rows of an older history, as many as BUDGET allows, after letting go of a step
 * of the indexes earlier versions made; answers whether every row is in the index now.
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

/**
 * Deletes every row in one transaction. Row by row, each delete would also take the row out of the
 * index and out of every index of the table: those go whole instead (the index emptied at once, the
 * table's indexes and the delete triggers dropped and made again), which takes a fraction of the time.
 */
export const DELETE_ALL_ROWS = [
  'BEGIN IMMEDIATE',
  'DROP TRIGGER IF EXISTS clipboard_index_delete',
  'DROP TRIGGER IF EXISTS clipboard_changes_delete',
  'DROP TRIGGER IF EXISTS clipboard_changes_tag_delete',
  ...Object.keys(ITEM_INDEXES).map((name) => `DROP INDEX IF EXISTS ${name}`),
  ...[...SHORT_INDEXES, ...CHUNK_INDEXES].map((name) => `INSERT INTO ${name} (${name}) VALUES ('delete-all')`),
  `DELETE FROM ${LONG_ROWS}`,
  `DELETE FROM ${RETIRED_CHUNKS}`,
  `DELETE FROM ${TEXT_KEYS}`,
  // No row is left for the build to index.
  `UPDATE ${PROGRESS} SET indexed_to = build_to`,
  'DELETE FROM item_tags',
  'DELETE FROM clipboard_items',
  ...CREATE_ITEM_INDEXES,
  DELETE_TRIGGER,
  COUNT_DELETES,
  COUNT_TAG_DELETES,
  // Counts in parts that ran meanwhile are counted again.
  'UPDATE clipboard_changes SET altered = altered + 1',
  'COMMIT',
].join(';\n')
