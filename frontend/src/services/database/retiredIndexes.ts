import type Database from '@/host/sql'

// The search indexes earlier versions made: one that held every text whole, and one that held the
// first 8,192 characters of each. Each is let go of in steps (see retireOldIndexStep) under a name
// of its own, so that a version that still uses it makes a new one; its triggers and its small
// tables go at once.

interface EarlierIndex {
  /** The FTS5 table, whose blocks go in steps. */
  name: string
  triggers: string[]
  tables: string[]
}

const EARLIER_INDEXES: EarlierIndex[] = [
  {
    name: 'clipboard_search',
    triggers: ['clipboard_search_insert', 'clipboard_search_delete', 'clipboard_search_update'],
    tables: ['clipboard_search_progress'],
  },
  {
    name: 'clipboard_heads',
    triggers: ['clipboard_heads_insert', 'clipboard_heads_delete', 'clipboard_heads_update'],
    tables: ['clipboard_heads_long', 'clipboard_text_keys', 'clipboard_heads_progress'],
  },
]

const retiredName = (index: EarlierIndex) => `${index.name}_retired`

const retire = (index: EarlierIndex) =>
  [
    'BEGIN IMMEDIATE',
    ...index.triggers.map((name) => `DROP TRIGGER IF EXISTS ${name}`),
    ...index.tables.map((name) => `DROP TABLE IF EXISTS ${name}`),
    `DROP TABLE IF EXISTS ${retiredName(index)}`,
    `ALTER TABLE ${index.name} RENAME TO ${retiredName(index)}`,
    'COMMIT',
  ].join(';\n')

const tableExists = async (db: Database, name: string) =>
  (await db.select<unknown[]>("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = $1", [name])).length > 0

/** Puts the earlier versions' indexes aside for the steps; their triggers go at once. */
export async function retireEarlierIndexes(db: Database): Promise<void> {
  for (const index of EARLIER_INDEXES) {
    if (!(await tableExists(db, index.name))) continue
    try {
      await db.execute(retire(index))
    } catch (err) {
      // Another window retired it between our look and ours.
      if (await tableExists(db, index.name)) throw err
    }
  }
}

/** Blocks of an earlier version's index one step deletes: a few megabytes. */
const RETIRE_STEP_BLOCKS = 1000

/**
 * Deletes a step of the blocks of an earlier version's index, and the index itself once none is
 * left; answers whether there was any of it. Dropped whole, it would hold the database for seconds.
 * Its first rows (ids up to 10) say how the rest is laid out: it is opened by them to be dropped.
 * Where SQLite guards an index's own tables, it goes whole.
 */
export async function retireOldIndexStep(db: Database): Promise<boolean> {
  for (const index of EARLIER_INDEXES) {
    const retired = retiredName(index)
    if (!(await tableExists(db, retired))) continue
    try {
      const deleted = await db.execute(
        `DELETE FROM ${retired}_data WHERE rowid IN (SELECT rowid FROM ${retired}_data WHERE rowid > 10 LIMIT ${RETIRE_STEP_BLOCKS})`,
      )
      if (deleted.rowsAffected > 0) return true
    } catch (err) {
      if (!/may not be modified/.test(String(err))) throw err
    }
    await db.execute(`DROP TABLE IF EXISTS ${retired}`)
    return true
  }
  return false
}
