import { beforeAll, vi } from 'vitest'
import type { SqliteDatabase } from './sqliteTransport'
import { sqliteTransport } from './sqliteTransport'
import type { FakeTransport } from './fakeTransport'

// The first import compiles the data layer, once per test file, outside any one test's time; the
// fresh copies each test loads reuse that work.
beforeAll(() => Promise.all([import('@/services/database/ClipboardDB'), import('@/services/DataClear')]))

/** What the retention reads from the settings; tests change it at will. */
export interface TestSettings {
  dataRetentionDays: number
  maxHistoryItems: number
  imageFolder: string
}

/**
 * Loads fresh copies of the data layer (so each test has its own per-window singletons) over a fresh
 * SQLite database. The test file mocks '@/host/log' and '@/host/fs' itself.
 */
export async function freshHistory(options: { settings?: Partial<TestSettings>; open?: boolean; file?: string } = {}) {
  vi.resetModules()
  const { transport, db } = sqliteTransport(options.file)
  ;(await import('@/host/transport')).setTransport(transport)
  const settings: TestSettings = { dataRetentionDays: 0, maxHistoryItems: 0, imageFolder: '/nowhere/images', ...options.settings }
  ;(await import('@/services/retentionSettings')).useRetentionSettings({
    getDataRetentionDays: async () => settings.dataRetentionDays,
    getMaxHistoryItems: async () => settings.maxHistoryItems,
    getImageFolder: async () => settings.imageFolder,
  })
  const { ClipboardDB } = await import('@/services/database/ClipboardDB')
  const { DataClear } = await import('@/services/DataClear')
  const history = options.open === false ? undefined : await ClipboardDB.getInstance()
  return { db, transport, settings, ClipboardDB, DataClear, history: history! }
}

export interface ItemRow {
  id?: number
  content?: string | null
  link_title?: string | null
  chars?: number | null
  copy_time: number
  is_topped?: number
  top_time?: number | null
  type?: string
  file_path?: string | null
  /** 0 (the column's default), as for every row an older version stored, unless given. */
  copy_order?: number
}

/** Inserts a row as stored by the program (chars from the content unless given); answers its id. */
export function insertItem(db: SqliteDatabase, row: ItemRow): number {
  const content = row.content ?? null
  const full = {
    id: row.id ?? null,
    content,
    link_title: row.link_title ?? null,
    chars: row.chars !== undefined ? row.chars : content === null ? null : content.length,
    copy_time: row.copy_time,
    is_topped: row.is_topped ?? (row.top_time != null ? 1 : 0),
    top_time: row.top_time ?? null,
    type: row.type ?? 'text',
    file_path: row.file_path ?? null,
    // Left to the column's default unless given: a table of an older version has no such column.
    ...(row.copy_order === undefined ? {} : { copy_order: row.copy_order }),
  }
  const columns = Object.keys(full)
  const result = db
    .prepare(`INSERT INTO clipboard_items (${columns.join(', ')}) VALUES (${columns.map((column) => `@${column}`).join(', ')})`)
    .run(full)
  return Number(result.lastInsertRowid)
}

export function insertTag(db: SqliteDatabase, name: string, createdAt = 1, color = '#123456'): number {
  return Number(db.prepare('INSERT INTO tags (name, color, created_at) VALUES (?, ?, ?)').run(name, color, createdAt).lastInsertRowid)
}

export function bindTag(db: SqliteDatabase, itemId: number, tagId: number): void {
  db.prepare('INSERT INTO item_tags (item_id, tag_id) VALUES (?, ?)').run(itemId, tagId)
}

export function itemIds(db: SqliteDatabase): number[] {
  return (db.prepare('SELECT id FROM clipboard_items ORDER BY id').all() as { id: number }[]).map((row) => row.id)
}

export type { FakeTransport, SqliteDatabase }
