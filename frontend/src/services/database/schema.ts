import type Database from '@/host/sql'

export const CREATE_TABLES = [
  `CREATE TABLE IF NOT EXISTS clipboard_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    content TEXT,
    link_title TEXT,
    chars INTEGER,
    copy_time INTEGER NOT NULL,
    is_topped BOOLEAN DEFAULT 0,
    top_time INTEGER,
    type TEXT DEFAULT 'text',
    file_path TEXT
  )`,
  `CREATE TABLE IF NOT EXISTS tags (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    color TEXT,
    created_at INTEGER NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS item_tags (
    item_id INTEGER,
    tag_id INTEGER,
    PRIMARY KEY (item_id, tag_id),
    FOREIGN KEY (item_id) REFERENCES clipboard_items (id) ON DELETE CASCADE,
    FOREIGN KEY (tag_id) REFERENCES tags (id) ON DELETE CASCADE
  )`,
  `CREATE TABLE IF NOT EXISTS plugins (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plugin_id TEXT NOT NULL UNIQUE,
    plugin_name TEXT NOT NULL,
    version TEXT NOT NULL,
    use_location TEXT NOT NULL,
    platform TEXT NOT NULL,
    url TEXT NOT NULL,
    enable BOOLEAN DEFAULT 1,
    description TEXT,
    install_time INTEGER
  )`,
]

// The list pages by keyset in one of four orders (on-top rows first, then copy order or length,
// either way, then id descending). Each order has its index, which the page query walks (see
// searchStatements), so a page reads only its own rows. The others serve the counts of the type,
// date and tag filters, the age rule's range on copy_time, and the count rule and each new copy's
// place on copy_order.
export const ORDER_INDEXES = {
  timeDesc: 'idx_items_order_copied_desc',
  timeAsc: 'idx_items_order_copied_asc',
  lengthDesc: 'idx_items_order_length_desc',
  lengthAsc: 'idx_items_order_length_asc',
} as const

/** The indexes of `clipboard_items`, by name. */
export const ITEM_INDEXES: Record<string, string> = {
  [ORDER_INDEXES.timeDesc]: 'top_time DESC, copy_order DESC, copy_time DESC, id DESC',
  [ORDER_INDEXES.timeAsc]: 'top_time DESC, copy_order ASC, copy_time ASC, id DESC',
  [ORDER_INDEXES.lengthDesc]: 'top_time DESC, chars DESC, id DESC',
  [ORDER_INDEXES.lengthAsc]: 'top_time DESC, chars ASC, id DESC',
  idx_items_copy_time: 'copy_time',
  idx_items_copy_order: 'copy_order, copy_time',
  idx_items_type: 'type',
}

export const CREATE_ITEM_INDEXES = Object.entries(ITEM_INDEXES).map(
  ([name, columns]) => `CREATE INDEX IF NOT EXISTS ${name} ON clipboard_items (${columns})`,
)

const CREATE_INDEXES = [...CREATE_ITEM_INDEXES, 'CREATE INDEX IF NOT EXISTS idx_item_tags_tag ON item_tags (tag_id, item_id)']

// The time orders' indexes of versions that ordered rows by copy_time alone.
const DROP_OLD_INDEXES = ['DROP INDEX IF EXISTS idx_items_order_time_desc', 'DROP INDEX IF EXISTS idx_items_order_time_asc']

/**
 * Columns later versions appended to `clipboard_items`, in the order they came. `copy_order` ranks
 * the copies as they were made, whatever the clock said: each copy (and each repeat) takes the next
 * number. Rows of older versions all read 0 without being rewritten, and keep their order by
 * (copy_time, id) below every copy made since.
 */
const APPENDED_COLUMNS = [
  { name: 'link_title', definition: 'TEXT' },
  { name: 'copy_order', definition: 'INTEGER NOT NULL DEFAULT 0' },
]

async function itemColumnNames(db: Database): Promise<string[]> {
  const columns = await db.select<{ name: string }[]>('PRAGMA table_info(clipboard_items)')
  return columns.map((column) => column.name)
}

/** Appends each column an older database lacks, once. */
async function migrate(db: Database): Promise<void> {
  const present = await itemColumnNames(db)
  for (const { name, definition } of APPENDED_COLUMNS) {
    if (present.includes(name)) continue
    try {
      await db.execute(`ALTER TABLE clipboard_items ADD COLUMN ${name} ${definition}`)
    } catch (err) {
      // Another window may have added it between our check and our ALTER ("duplicate column name").
      if (!(await itemColumnNames(db)).includes(name)) throw err
    }
  }
}

/** Creates what is missing; safe to run from every window, at the same time too. */
export async function createSchema(db: Database): Promise<void> {
  for (const statement of CREATE_TABLES) await db.execute(statement)
  await migrate(db)
  for (const statement of [...DROP_OLD_INDEXES, ...CREATE_INDEXES]) await db.execute(statement)
}
