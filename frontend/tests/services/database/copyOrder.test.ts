import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { freshHistory, type SqliteDatabase } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { openSqlite } from '../../support/sqliteTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

const NOW = 1_700_000_000_000
const HOUR = 3_600_000
const DAY = 24 * HOUR
const YEAR_9999 = 253_402_300_799_000

let folder: string
beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ toFake: ['Date'], now: NOW })
  folder = mkdtempSync(join(tmpdir(), 'vellumine-order-'))
})
afterEach(() => {
  vi.useRealTimers()
  rmSync(folder, { recursive: true, force: true })
})

// A history as the versions before the copy order left it: its columns, its time-order indexes,
// and a log of every row an update touches.
const OLDER_VERSION = `
CREATE TABLE clipboard_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, link_title TEXT, chars INTEGER, copy_time INTEGER NOT NULL,
  is_topped BOOLEAN DEFAULT 0, top_time INTEGER, type TEXT DEFAULT 'text', file_path TEXT);
CREATE INDEX idx_items_order_time_desc ON clipboard_items (top_time DESC, copy_time DESC, id DESC);
CREATE INDEX idx_items_order_time_asc ON clipboard_items (top_time DESC, copy_time ASC, id DESC);
CREATE TABLE rows_updated (id INTEGER);
CREATE TRIGGER log_updates AFTER UPDATE ON clipboard_items BEGIN INSERT INTO rows_updated VALUES (old.id); END;
`

const OLD_ROWS: [string, number, number | null][] = [
  ['last week', NOW - 7 * DAY, null],
  ['yesterday', NOW - DAY, null],
  ['yesterday too, stored later', NOW - DAY, null],
  ['an hour ahead', NOW + HOUR, null],
  ['stamped in the year 9999', YEAR_9999, null],
  ['put on top', NOW - 2 * DAY, NOW - HOUR],
]

function olderHistory(file: string): void {
  const old = openSqlite(file)
  old.exec(OLDER_VERSION)
  const insert = old.prepare('INSERT INTO clipboard_items (content, chars, copy_time, is_topped, top_time) VALUES (?, ?, ?, ?, ?)')
  for (const [content, time, top] of OLD_ROWS) insert.run(content, content.length, time, top === null ? 0 : 1, top)
  old.close()
}

const allRows = (db: SqliteDatabase) => db.prepare('SELECT * FROM clipboard_items ORDER BY id').all() as Record<string, unknown>[]
const itemIndexes = (db: SqliteDatabase) =>
  (db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'clipboard_items' AND sql IS NOT NULL").all() as {
    name: string
  }[]).map((row) => row.name)

async function firstCards(history: Awaited<ReturnType<typeof freshHistory>>['history'], n = 10) {
  return (await history.searchItems({ pageSize: n })).items.map((item) => item.content)
}

describe('an older history', () => {
  test('takes the copy order without a row rewritten: every value stays, the rows keep the order of their times, and later copies go above them', async () => {
    const file = join(folder, 'clipboard.db')
    olderHistory(file)
    const before = allRows(openSqlite(file))
    const oldOrder = ['put on top', 'stamped in the year 9999', 'an hour ahead', 'yesterday too, stored later', 'yesterday', 'last week']

    // Two windows open it, one after the other.
    for (let window = 0; window < 2; window++) {
      const { db, history } = await freshHistory({ file })
      expect(allRows(db)).toEqual(before.map((row) => ({ ...row, copy_order: 0 })))
      expect(db.prepare('SELECT COUNT(*) AS n FROM rows_updated').get()).toEqual({ n: 0 })
      expect(itemIndexes(db)).not.toContain('idx_items_order_time_desc')
      expect(itemIndexes(db)).not.toContain('idx_items_order_time_asc')
      expect(await firstCards(history)).toEqual(oldOrder)
      // Ascending too, the id breaks ties downwards.
      expect((await history.searchItems({ pageSize: 10, sortOrder: 'asc' })).items.map((item) => item.content)).toEqual([
        'put on top',
        'last week',
        'yesterday too, stored later',
        'yesterday',
        'an hour ahead',
        'stamped in the year 9999',
      ])
      db.close()
    }
    expect(messages('error')).toEqual([])

    const { db, history } = await freshHistory({ file })
    // Copied with the clock three days behind, then the week-old row copied again an hour later.
    await history.saveClipboardItem('copied with the clock three days behind', 'text', null, NOW - 3 * DAY)
    await history.saveOrRefreshText('last week', 'text', NOW - 3 * DAY + HOUR)
    expect(await firstCards(history, 4)).toEqual(['put on top', 'last week', 'copied with the clock three days behind', 'stamped in the year 9999'])
    expect(db.prepare("SELECT copy_time FROM clipboard_items WHERE content = 'last week'").get()).toEqual({ copy_time: NOW - 3 * DAY + HOUR })
    expect((await history.getLatestItem())[0]).toMatchObject({ content: 'last week' })
  })
})

describe('the copy order', () => {
  test('each copy and each repeat takes the next place at its own time; a repeat that may be in its row already moves it only when newer', async () => {
    const { db, history } = await freshHistory()
    const newestFirst = () =>
      (db.prepare('SELECT content, file_path, copy_time FROM clipboard_items ORDER BY copy_order DESC').all() as Record<string, unknown>[]).map(
        (row) => `${row.content ?? row.file_path}@${(Number(row.copy_time) - NOW) / HOUR}`,
      )
    const a = await history.saveClipboardItem('["/a"]', 'file', null, NOW)
    await history.saveOrRefreshText('b', 'text', NOW + HOUR)
    const c = await history.saveClipboardItem('c', 'text', null, NOW - 2 * HOUR)
    expect(newestFirst()).toEqual(['c@-2', 'b@1', '["/a"]@0'])

    const steps: [string, () => Promise<unknown>, string[]][] = [
      ['a repeat earlier than its row (the clock went back)', () => history.refreshItemTime(a, NOW - 5 * HOUR), ['["/a"]@-5', 'c@-2', 'b@1']],
      ['a text repeat earlier than its row', () => history.saveOrRefreshText('b', 'text', NOW - 6 * HOUR), ['b@-6', '["/a"]@-5', 'c@-2']],
      ['delivered again, no newer than its row', () => history.refreshItemTime(c, NOW - 2 * HOUR, true), ['b@-6', '["/a"]@-5', 'c@-2']],
      ['a text delivered again, older than its row', () => history.saveOrRefreshText('b', 'text', NOW - 7 * HOUR, true), ['b@-6', '["/a"]@-5', 'c@-2']],
      ['delivered again, newer than its row', () => history.refreshItemTime(c, NOW, true), ['c@0', 'b@-6', '["/a"]@-5']],
    ]
    for (const [name, step, expected] of steps) {
      await step()
      expect(newestFirst(), name).toEqual(expected)
    }
    // One row each: no repeat made a second row.
    expect(allRows(db)).toHaveLength(3)
    const orders = (db.prepare('SELECT copy_order FROM clipboard_items').all() as { copy_order: number }[]).map((row) => row.copy_order)
    expect(new Set(orders).size).toBe(3)
  })

  test('the row put on top last is listed first among those on top, whatever the clock did meanwhile', async () => {
    const { db, history } = await freshHistory()
    const [a, b, c] = [await history.saveClipboardItem('a', 'text'), await history.saveClipboardItem('b', 'text'), await history.saveClipboardItem('c', 'text')]
    await history.saveClipboardItem('d', 'text')
    await history.toggleTopClipboardItem(a, true)
    // Put on top with the clock three days behind, then once it is right again.
    vi.setSystemTime(NOW - 3 * DAY)
    await history.toggleTopClipboardItem(b, true)
    expect(await firstCards(history)).toEqual(['b', 'a', 'd', 'c'])
    vi.setSystemTime(NOW + HOUR)
    await history.toggleTopClipboardItem(c, true)
    expect(await firstCards(history)).toEqual(['c', 'b', 'a', 'd'])
    // With the clock right, a row goes on top at the clock's time.
    expect(db.prepare('SELECT top_time FROM clipboard_items WHERE id = ?').get(c)).toEqual({ top_time: NOW + HOUR })
    expect(db.prepare('SELECT top_time FROM clipboard_items WHERE id = ?').get(a)).toEqual({ top_time: NOW })
  })

  test('starts again from 1 after the history is cleared', async () => {
    const { db, history } = await freshHistory()
    for (const text of ['one', 'two']) await history.saveClipboardItem(text, 'text')
    await history.clearAllItems()
    await history.saveClipboardItem('three', 'text')
    expect(db.prepare('SELECT content, copy_order FROM clipboard_items').all()).toEqual([{ content: 'three', copy_order: 1 }])
  })
})
