import type Database from '@/host/sql'
import {
  CHUNK_OVERLAP,
  chunkId,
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

/** The next rows' work: a row put aside ($1 its id) or a row to chunk ($1 its key), as `retired` and `key`. */
const NEXT_WORK = `SELECT (SELECT id FROM ${RETIRED_CHUNKS} ORDER BY id LIMIT 1) AS retired,
  (SELECT key FROM ${LONG_ROWS} l WHERE ${testedWhole('l')} AND coalesce(l.needed, 0) >= 0 ORDER BY key LIMIT 1) AS key`

// Chunks $2 at most of the row whose key is $1, from the first not yet in the index on. Read and
// written in one transaction, so that two windows never index the same chunk.
const CHUNK_STEP = `BEGIN IMMEDIATE;
UPDATE ${LONG_ROWS} SET needed = ${NEEDED} WHERE key = $1 AND needed IS NULL;
WITH RECURSIVE n (i) AS (
  SELECT chunks + 1 FROM ${LONG_ROWS} WHERE key = $1 AND needed > chunks
  UNION ALL SELECT n.i + 1 FROM n, ${LONG_ROWS} l WHERE l.key = $1 AND n.i < min(l.needed, l.chunks + $2))
INSERT INTO ${CHUNKS} (rowid, content, file_path)
  SELECT ${chunkId('l.key', 'n.i')}, ${chunkText('ci.content', 'n.i')}, ${chunkText('ci.file_path', 'n.i')}
  FROM n, ${LONG_ROWS} l JOIN clipboard_items ci ON ci.id = l.id WHERE l.key = $1;
UPDATE ${LONG_ROWS} SET chunks = min(needed, chunks + $2) WHERE key = $1 AND needed > chunks;
COMMIT`

// Takes $2 chunks at most of the row put aside as $1 out of the index, by the text it was given.
const UNINDEX_STEP = `BEGIN IMMEDIATE;
WITH RECURSIVE n (i) AS (
  SELECT next FROM ${RETIRED_CHUNKS} WHERE id = $1
  UNION ALL SELECT n.i + 1 FROM n, ${RETIRED_CHUNKS} r WHERE r.id = $1 AND n.i < min(r.last, r.next + $2 - 1))
INSERT INTO ${CHUNKS} (${CHUNKS}, rowid, content, file_path)
  SELECT 'delete', ${chunkId('r.key', 'n.i')}, ${chunkText('r.content', 'n.i', true)}, ${chunkText('r.file_path', 'n.i', true)}
  FROM n, ${RETIRED_CHUNKS} r WHERE r.id = $1;
UPDATE ${RETIRED_CHUNKS} SET next = next + $2 WHERE id = $1;
DELETE FROM ${RETIRED_CHUNKS} WHERE id = $1 AND next > last;
COMMIT`

/**
 * Takes one step of the long rows' chunks: out of the index for rows gone or rewritten first, then
 * into it for rows not fully chunked; answers whether there was anything to do.
 */
export async function chunkLongRowsStep(db: Database, budget: StepBudget = STEP_BUDGET): Promise<boolean> {
  const [next] = await db.select<{ retired: number | null; key: number | null }[]>(NEXT_WORK)
  if (next.retired !== null) await db.execute(UNINDEX_STEP, [next.retired, chunksPerStep(budget)])
  else if (next.key !== null) await db.execute(CHUNK_STEP, [next.key, chunksPerStep(budget)])
  else return false
  return true
}
