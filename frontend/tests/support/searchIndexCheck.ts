import { expect } from 'vitest'
import { CHUNK_KEY_BITS, CHUNK_OVERLAP, CHUNK_WORDS, CHUNKS, HEAD_CHARS, LONG_ROWS, RETIRED_CHUNKS, SHORT_RUNS, SHORT_WORDS, TEXT_KEYS } from '@/services/database/searchIndex'
import type { SqliteDatabase } from './sqliteTransport'

// The search index of a history against one made anew from its rows: the same runs and words for
// the same rows, the same long rows, the chunks the long rows say they have, by runs and by words
// (and those of rows gone that are still to be taken out), and the same keys.

const TOKENS: Record<string, string> = {
  [SHORT_RUNS]: "tokenize='trigram'",
  [SHORT_WORDS]: "tokenize='unicode61 remove_diacritics 0'",
  [CHUNKS]: "tokenize='trigram'",
  [CHUNK_WORDS]: "tokenize='unicode61 remove_diacritics 0'",
}

// A row is long when its text or path goes past the head (substr stops at a NUL, so one holding a
// NUL is long too).
const LONG = (column: string) => `coalesce(length(CAST(${column} AS BLOB)) > length(CAST(substr(${column}, 1, ${HEAD_CHARS}) AS BLOB)), 0)`
const LONG_ROW = `(${LONG('content')} OR ${LONG('file_path')})`

const CHUNKS_MADE_ANEW = `WITH RECURSIVE n (key, id, i) AS (
    SELECT key, id, 1 FROM ${LONG_ROWS} WHERE chunks >= 1
    UNION ALL SELECT n.key, n.id, n.i + 1 FROM n JOIN ${LONG_ROWS} l ON l.key = n.key WHERE n.i < l.chunks),
  gone (id, i) AS (
    SELECT id, next FROM ${RETIRED_CHUNKS}
    UNION ALL SELECT gone.id, gone.i + 1 FROM gone JOIN ${RETIRED_CHUNKS} r ON r.id = gone.id WHERE gone.i < r.last)
  SELECT (l.key << ${CHUNK_KEY_BITS}) AS rowid, substr(ci.content, 1, ${HEAD_CHARS}) AS content, substr(ci.file_path, 1, ${HEAD_CHARS}) AS file_path
    FROM ${LONG_ROWS} l JOIN clipboard_items ci ON ci.id = l.id
  UNION ALL SELECT (n.key << ${CHUNK_KEY_BITS}) + n.i, substr(ci.content, n.i * ${HEAD_CHARS} - ${CHUNK_OVERLAP - 1}, ${HEAD_CHARS + CHUNK_OVERLAP}),
    substr(ci.file_path, n.i * ${HEAD_CHARS} - ${CHUNK_OVERLAP - 1}, ${HEAD_CHARS + CHUNK_OVERLAP}) FROM n JOIN clipboard_items ci ON ci.id = n.id
  UNION ALL SELECT (r.key << ${CHUNK_KEY_BITS}) + gone.i, substr(r.content, (gone.i - 1) * ${HEAD_CHARS} + 1, ${HEAD_CHARS + CHUNK_OVERLAP}),
    substr(r.file_path, (gone.i - 1) * ${HEAD_CHARS} + 1, ${HEAD_CHARS + CHUNK_OVERLAP}) FROM gone JOIN ${RETIRED_CHUNKS} r ON r.id = gone.id`

const MADE_ANEW: Record<string, string> = {
  [SHORT_RUNS]: `SELECT id AS rowid, content, file_path FROM clipboard_items WHERE NOT ${LONG_ROW}`,
  [SHORT_WORDS]: `SELECT id AS rowid, content, file_path FROM clipboard_items WHERE NOT ${LONG_ROW}`,
  [CHUNKS]: CHUNKS_MADE_ANEW,
  [CHUNK_WORDS]: CHUNKS_MADE_ANEW,
}

/** Expects the index of DB to be what it would be if made anew from the rows. */
export function expectIndexAgreesWithRows(db: SqliteDatabase): void {
  const list = (sql: string) => db.prepare(sql).all()
  for (const [table, rows] of Object.entries(MADE_ANEW)) {
    expect(() => db.prepare(`INSERT INTO ${table} (${table}) VALUES ('integrity-check')`).run()).not.toThrow()
    db.exec(`DROP TABLE IF EXISTS temp.fresh; DROP TABLE IF EXISTS temp.fresh_terms; DROP TABLE IF EXISTS temp.terms;
      CREATE VIRTUAL TABLE temp.fresh USING fts5(content, file_path, content='', detail=none, ${TOKENS[table]});
      INSERT INTO temp.fresh (rowid, content, file_path) ${rows};
      CREATE VIRTUAL TABLE temp.fresh_terms USING fts5vocab(temp, fresh, instance);
      CREATE VIRTUAL TABLE temp.terms USING fts5vocab(main, ${table}, instance);`)
    const differ = (a: string, b: string) => list(`SELECT * FROM (SELECT term, doc FROM ${a} EXCEPT SELECT term, doc FROM ${b}) LIMIT 3`)
    expect(differ('temp.fresh_terms', 'temp.terms'), `${table} lacks`).toEqual([])
    expect(differ('temp.terms', 'temp.fresh_terms'), `${table} has more than`).toEqual([])
  }
  expect(list(`SELECT id FROM ${LONG_ROWS} ORDER BY id`)).toEqual(list(`SELECT id FROM clipboard_items WHERE ${LONG_ROW} ORDER BY id`))
  expect(list(`SELECT bytes, head, id FROM ${TEXT_KEYS} ORDER BY id`)).toEqual(
    list('SELECT length(CAST(content AS BLOB)) AS bytes, substr(content, 1, 16) AS head, id FROM clipboard_items WHERE content IS NOT NULL ORDER BY id'),
  )
}
