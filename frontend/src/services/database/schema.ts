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

// The list pages by keyset in one of four orders (on-top rows first, then time or length, either
// way, then id descending). Each order has its index, which the page query walks (see
// searchStatements), so a page reads only its own rows. The others serve the counts of the type,
// date and tag filters and the retention rules' range on copy_time.
export const ORDER_INDEXES = {
  timeDesc: 'idx_items_order_time_desc',
  timeAsc: 'idx_items_order_time_asc',
  lengthDesc: 'idx_items_order_length_desc',
  lengthAsc: 'idx_items_order_length_asc',
} as const

/** The indexes of `clipboard_items`, by name. */
export const ITEM_INDEXES: Record<string, string> = {
  [ORDER_INDEXES.timeDesc]: 'top_time DESC, copy_time DESC, id DESC',
  [ORDER_INDEXES.timeAsc]: 'top_time DESC, copy_time ASC, id DESC',
  [ORDER_INDEXES.lengthDesc]: 'top_time DESC, chars DESC, id DESC',
  [ORDER_INDEXES.lengthAsc]: 'top_time DESC, chars ASC, id DESC',
  idx_items_copy_time: 'copy_time',
  idx_items_type: 'type',
}

export const CREATE_ITEM_INDEXES = Object.entries(ITEM_INDEXES).map(
  ([name, columns]) => `CREATE INDEX IF NOT EXISTS ${name} ON clipboard_items (${columns})`,
)

const CREATE_INDEXES = [...CREATE_ITEM_INDEXES, 'CREATE INDEX IF NOT EXISTS idx_item_tags_tag ON item_tags (tag_id, item_id)']

async function hasLinkTitle(db: Database): Promise<boolean> {
  const columns = await db.select<{ name: string }[]>('PRAGMA table_info(clipboard_items)')
  return columns.some((column) => column.name === 'link_title')
}

/** Databases made before page titles were kept lack `link_title`; it is appended once. */
async function migrate(db: Database): Promise<void> {
  if (await hasLinkTitle(db)) return
  try {
    await db.execute('ALTER TABLE clipboard_items ADD COLUMN link_title TEXT')
  } catch (err) {
    // Another window may have added it between our check and our ALTER ("duplicate column name").
    if (!(await hasLinkTitle(db))) throw err
  }
}

/** Creates what is missing; safe to run from every window, at the same time too. */
export async function createSchema(db: Database): Promise<void> {
  for (const statement of CREATE_TABLES) await db.execute(statement)
  await migrate(db)
  for (const statement of CREATE_INDEXES) await db.execute(statement)
}
