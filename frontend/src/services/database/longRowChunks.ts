import type Database from '@/host/sql'
import {
  CHUNK_OVERLAP,
  chunkId,
  CHUNK_WORDS,
  CHUNKS,
  chunkText,
  HEAD_CHARS,
  LONG_ROWS,
  MOST_CHUNKED_BYTES,
  RETIRED_CHUNKS,
  STEP_BUDGET,
  testedWhole,
  type StepBudget,
} from './searchIndex'

// A long row's chunks past its head go into the index after the row is stored, a few at a time,
// and those of a row deleted or rewritten go out of it likewise, from the text kept aside for them:
// storing, editing or deleting a long text costs the index its head alone, and no step holds the
// database for long.

/** How many chunks one step indexes or takes out: about what it would index of heads. */
const chunksPerStep = (budget: StepBudget) => Math.max(1, Math.floor(budget.headChars / (HEAD_CHARS + CHUNK_OVERLAP)))

// How many chunks past its head row L needs; -1 where it is never chunked: too large, or holding a
// NUL (a LIKE pattern or value ends there, and substr stops at it).
const NEEDED = `(SELECT CASE
    WHEN coalesce(length(CAST(ci.content AS BLOB)), 0) + coalesce(length(CAST(ci.file_path AS BLOB)), 0) > ${MOST_CHUNKED_BYTES}
      OR coalesce(instr(ci.content, char(0)), 0) > 0 OR coalesce(instr(ci.file_path, char(0)), 0) > 0 THEN -1
    ELSE (max(coalesce(length(ci.content), 0), coalesce(length(ci.file_path), 0)) - 1) / ${HEAD_CHARS} END
  FROM clipboard_items ci WHERE ci.id = ${LONG_ROWS}.id)`

/** Of the rows a step may chunk, at most this many are looked at. */
const ROWS_LOOKED_AT = 64

/**
 * The next rows' work: a row put aside (its id, `retired`), or else the next rows to chunk (their
 * keys and sizes, as a JSON array of pairs, `rows`).
 */
const NEXT_WORK = `SELECT (SELECT id FROM ${RETIRED_CHUNKS} ORDER BY id LIMIT 1) AS retired,
  (SELECT json_group_array(json_array(key, bytes)) FROM (SELECT key, bytes FROM ${LONG_ROWS} l
    WHERE ${testedWhole('l')} AND coalesce(l.needed, 0) >= 0 ORDER BY key LIMIT ${ROWS_LOOKED_AT})) AS rows`

// Indexes into TABLE chunks $1 at most of the row whose key is KEY, from the first not yet in the index on.
const indexChunks = (table: string, key: string) => `WITH RECURSIVE n (i) AS (
  SELECT chunks + 1 FROM ${LONG_ROWS} WHERE key = ${key} AND needed > chunks
  UNION ALL SELECT n.i + 1 FROM n, ${LONG_ROWS} l WHERE l.key = ${key} AND n.i < min(l.needed, l.chunks + $1))
INSERT INTO ${table} (rowid, content, file_path)
  SELECT ${chunkId('l.key', 'n.i')}, ${chunkText('ci.content', 'n.i')}, ${chunkText('ci.file_path', 'n.i')}
  FROM n, ${LONG_ROWS} l JOIN clipboard_items ci ON ci.id = l.id WHERE l.key = ${key};`

// Chunks $1 at most of the row whose key is KEY, by runs and by words.
const chunkRow = (key: string) => `UPDATE ${LONG_ROWS} SET needed = ${NEEDED} WHERE key = ${key} AND needed IS NULL;
${indexChunks(CHUNKS, key)}
${indexChunks(CHUNK_WORDS, key)}
UPDATE ${LONG_ROWS} SET chunks = min(needed, chunks + $1) WHERE key = ${key} AND needed > chunks;`

// Chunks the rows whose keys are $2 to $(ROWS + 1), each as chunkRow does. Read and written in one
// transaction, so that two windows never index the same chunk.
const chunkStep = (rows: number) =>
  `BEGIN IMMEDIATE;\n${Array.from({ length: rows }, (_, i) => chunkRow(`$${i + 2}`)).join('\n')}\nCOMMIT`

/**
 * Of the rows to chunk (key and size in bytes), the first ones whose text past their heads is
 * about what a step indexes: one at least.
 */
function rowsOfStep(rows: [number, number][], budget: StepBudget): number[] {
  const most = chunksPerStep(budget) * (HEAD_CHARS + CHUNK_OVERLAP)
  const keys: number[] = []
  let text = 0
  for (const [key, bytes] of rows) {
    text += Math.max(0, bytes - HEAD_CHARS) + CHUNK_OVERLAP
    if (keys.length > 0 && text > most) break
    keys.push(key)
  }
  return keys
}

// Takes $2 chunks at most of the row put aside as $1 out of TABLE, by the text it was given.
const unindexChunks = (table: string) => `WITH RECURSIVE n (i) AS (
  SELECT next FROM ${RETIRED_CHUNKS} WHERE id = $1
  UNION ALL SELECT n.i + 1 FROM n, ${RETIRED_CHUNKS} r WHERE r.id = $1 AND n.i < min(r.last, r.next + $2 - 1))
INSERT INTO ${table} (${table}, rowid, content, file_path)
  SELECT 'delete', ${chunkId('r.key', 'n.i')}, ${chunkText('r.content', 'n.i', true)}, ${chunkText('r.file_path', 'n.i', true)}
  FROM n, ${RETIRED_CHUNKS} r WHERE r.id = $1;`

// The same out of both chunk indexes.
const UNINDEX_STEP = `BEGIN IMMEDIATE;
${unindexChunks(CHUNKS)}
${unindexChunks(CHUNK_WORDS)}
UPDATE ${RETIRED_CHUNKS} SET next = next + $2 WHERE id = $1;
DELETE FROM ${RETIRED_CHUNKS} WHERE id = $1 AND next > last;
COMMIT`

/**
 * Takes one step of the long rows' chunks: out of the index for rows gone or rewritten first, then
 * into it for rows not fully chunked; answers whether there was anything to do.
 */
export async function chunkLongRowsStep(db: Database, budget: StepBudget = STEP_BUDGET): Promise<boolean> {
  const [next] = await db.select<{ retired: number | null; rows: string }[]>(NEXT_WORK)
  if (next.retired !== null) {
    await db.execute(UNINDEX_STEP, [next.retired, chunksPerStep(budget)])
    return true
  }
  const keys = rowsOfStep(JSON.parse(next.rows) as [number, number][], budget)
  if (keys.length === 0) return false
  await db.execute(chunkStep(keys.length), [chunksPerStep(budget), ...keys])
  return true
}
