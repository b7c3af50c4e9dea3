import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { beforeEach, describe, expect, test, vi } from 'vitest'
import { freshHistory } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { openSqlite, serveSql, sqlHandlers } from '../../support/sqliteTransport'
import { FakeTransport } from '../../support/fakeTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

beforeEach(clearLog)

const columns = (db: ReturnType<typeof openSqlite>, table: string) =>
  (db.prepare(`PRAGMA table_info(${table})`).all() as { name: string }[]).map((c) => c.name)

const OLD_ITEMS_TABLE = `CREATE TABLE clipboard_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT, chars INTEGER, copy_time INTEGER NOT NULL,
  is_topped BOOLEAN DEFAULT 0, top_time INTEGER, type TEXT DEFAULT 'text', file_path TEXT)`

describe('schema', () => {
  test('a fresh database gets the four tables, link_title third and the copy order last', async () => {
    const { db } = await freshHistory()
    expect(columns(db, 'clipboard_items')).toEqual([
      'id', 'content', 'link_title', 'chars', 'copy_time', 'is_topped', 'top_time', 'type', 'file_path', 'copy_order',
    ])
    expect(columns(db, 'tags')).toEqual(['id', 'name', 'color', 'created_at'])
    expect(columns(db, 'item_tags')).toEqual(['item_id', 'tag_id'])
    expect(columns(db, 'plugins')).toEqual([
      'id', 'plugin_id', 'plugin_name', 'version', 'use_location', 'platform', 'url', 'enable', 'description', 'install_time',
    ])
    expect(messages('info')).toContain('[数据库进程] 数据库初始化完成')
  })

  test('an old database gets link_title and the copy order appended once, and its rows read them as null and 0', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-old-'))
    const file = join(folder, 'clipboard.db')
    try {
      const old = openSqlite(file)
      old.exec(OLD_ITEMS_TABLE)
      old.prepare("INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES ('kept', 4, 5, 'text')").run()
      old.close()

      for (let window = 0; window < 2; window++) {
        const { db, history } = await freshHistory({ file })
        expect(columns(db, 'clipboard_items').slice(-2)).toEqual(['link_title', 'copy_order'])
        const page = await history.searchItems({ pageSize: 10 })
        expect(page.items).toMatchObject([{ content: 'kept', link_title: null, copy_order: 0, tags: [] }])
        db.close()
      }
    } finally {
      rmSync(folder, { recursive: true, force: true })
    }
  })

  test('a column another window added between our check and our ALTER counts as done', async () => {
    const db = openSqlite()
    db.exec(OLD_ITEMS_TABLE)
    const transport = serveSql(new FakeTransport(), db)
    const { select } = sqlHandlers(db)
    transport.on('plugin:sql|select', (args) => {
      const rows = select(args)
      // The other window's ALTER lands right after our table_info read.
      if (String(args.query).startsWith('PRAGMA table_info') && !columns(db, 'clipboard_items').includes('link_title')) {
        db.exec('ALTER TABLE clipboard_items ADD COLUMN link_title TEXT')
      }
      return rows
    })
    vi.resetModules()
    ;(await import('@/host/transport')).setTransport(transport)
    const { ClipboardDB } = await import('@/services/database/ClipboardDB')
    await expect(ClipboardDB.getInstance()).resolves.toBeDefined()
    expect(transport.calls.some((c) => String(c.args.query).startsWith('ALTER TABLE'))).toBe(true)
    expect(messages('error')).toEqual([])
    expect(columns(db, 'clipboard_items').filter((c) => c === 'link_title')).toHaveLength(1)
  })

  test('the foreign keys cascade: deleting an item or a tag removes its bindings', async () => {
    const { db, history } = await freshHistory()
    await history.saveClipboardItem('one', 'text')
    await history.saveClipboardItem('two', 'text')
    await history.addTag('a', '#111')
    await history.addTag('b', '#222')
    const [one, two] = db.prepare('SELECT id FROM clipboard_items ORDER BY id').all() as { id: number }[]
    const [a, b] = db.prepare('SELECT id FROM tags ORDER BY id').all() as { id: number }[]
    await history.bindItemToTag(one.id, a.id)
    await history.bindItemToTag(two.id, a.id)
    await history.bindItemToTag(two.id, b.id)
    expect(await history.deleteClipboardItem(one.id)).toBe(true)
    await history.deleteTag(b.id)
    expect(db.prepare('SELECT item_id, tag_id FROM item_tags').all()).toEqual([{ item_id: two.id, tag_id: a.id }])
  })
})

describe('getInstance', () => {
  test('concurrent callers share one initialisation and one instance', async () => {
    const { transport, ClipboardDB } = await freshHistory({ open: false })
    const instances = await Promise.all([ClipboardDB.getInstance(), ClipboardDB.getInstance(), ClipboardDB.getInstance()])
    expect(new Set(instances).size).toBe(1)
    expect(await ClipboardDB.getInstance()).toBe(instances[0])
    expect(transport.calls.filter((c) => c.cmd === 'plugin:sql|load')).toHaveLength(1)
    expect(messages('info').filter((m) => m === '[数据库进程] 数据库初始化完成')).toHaveLength(1)
  })

  test('a load failure reaches every waiting caller; later operations fail through their own handling', async () => {
    const { transport, ClipboardDB } = await freshHistory({ open: false })
    transport.on('plugin:sql|load', () => {
      throw 'unable to open database file'
    })
    const waiting = [ClipboardDB.getInstance(), ClipboardDB.getInstance()]
    for (const call of waiting) await expect(call).rejects.toBe('unable to open database file')
    expect(messages('error')).toEqual(['[数据库进程] 数据库加载失败:unable to open database file'])

    // Not created again: the same, unopened instance answers and every write reports its failure.
    const history = await ClipboardDB.getInstance()
    expect(transport.calls.filter((c) => c.cmd === 'plugin:sql|load')).toHaveLength(1)
    expect(await history.searchItems({ pageSize: 10 })).toEqual({ total: 0, items: [] })
    expect(await history.toggleTopClipboardItem(1, true)).toBe(false)
    await expect(history.saveClipboardItem('lost?', 'text')).rejects.toThrow()
    expect(messages('error').slice(1)).toEqual([
      '[数据库进程] 获取剪贴板条目失败:数据库未打开',
      '[数据库进程] 更新剪贴板项目置顶状态失败:数据库未打开',
      '[数据库进程] 剪贴板内容添加失败数据库未打开',
    ])
  })

  test('a schema failure is logged, rethrown to the callers', async () => {
    const { transport, ClipboardDB } = await freshHistory({ open: false })
    transport.on('plugin:sql|execute', () => {
      throw 'disk I/O error'
    })
    await expect(ClipboardDB.getInstance()).rejects.toBe('disk I/O error')
    expect(messages('error')).toEqual(['[数据库进程] 数据库表初始化失败:disk I/O error'])
  })
})
