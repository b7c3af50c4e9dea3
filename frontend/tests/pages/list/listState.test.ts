import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { STATEMENT_GIVEN_UP } from '@/host/sql'
import { sqlHandlers } from '../../support/sqliteTransport'
import { files as dataFiles } from '../../support/fakeDataFolder'
import { bindTag, insertItem, insertTag, type SqliteDatabase } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { eventually } from '../../support/eventually'
import { freshList, messageBar, settle } from './listHarness'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const T0 = 1_700_000_000_000
let folder: string

// The first import compiles the whole list window; later fresh copies reuse that work.
beforeAll(() => Promise.all([import('@/pages/list/state')]))

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ now: T0 })
  folder = mkdtempSync(join(tmpdir(), 'vellumine-list-'))
})
afterEach(() => {
  vi.useRealTimers()
  rmSync(folder, { recursive: true, force: true })
})

/** N text rows "row 1" .. "row N", row 1 the newest. */
function textRows(db: SqliteDatabase, n: number): number[] {
  const ids: number[] = []
  for (let i = n; i >= 1; i--) ids.unshift(insertItem(db, { content: `row ${i}`, copy_time: T0 - i * 1000 }))
  return ids
}

/** Holds every SQL select until the returned release is called. */
function holdSelects(harness: Awaited<ReturnType<typeof freshList>>) {
  const sql = sqlHandlers(harness.db)
  let gate: Promise<void> | undefined
  let open = () => undefined as void
  harness.transport.on('plugin:sql|select', async (args) => {
    if (gate) await gate
    return sql.select(args)
  })
  return {
    hold: () => {
      gate = new Promise((resolve) => (open = resolve))
    },
    release: () => {
      gate = undefined
      open()
    },
  }
}

const contents = (list: { content: string | null }[]) => list.map((entry) => entry.content)

describe('loading pages', () => {
  test.each([
    ['a full first page leaves more to load', 25, 10, true],
    ['a short first page is all there is', 7, 7, false],
  ])('%s', async (_name, stored, shown, hasMore) => {
    const list = await freshList()
    textRows(list.db, stored)
    await list.state.loadItems()
    expect(list.state.itemList.value).toHaveLength(shown)
    expect(list.state.pagination).toMatchObject({ total: stored, hasMore, isLoading: false })
  })

  test.each([
    ['without a text', ''],
    ['under a text search', 'row'],
  ])('a count that fails after the first cards are shown leaves paging to go on %s', async (_name, content) => {
    const list = await freshList()
    textRows(list.db, 25)
    const sql = sqlHandlers(list.db)
    list.transport.on('plugin:sql|select', (args) => {
      if (/COUNT\(\*\) AS total/.test(String(args.query))) throw 'database is locked'
      return sql.select(args)
    })
    list.state.searchFilter.content = content
    await list.state.loadItems()
    expect(list.state.itemList.value).toHaveLength(10)
    expect(list.state.pagination.hasMore).toBe(true)
    await list.state.loadMoreItems()
    await list.state.loadMoreItems()
    expect(contents(list.state.itemList.value)).toEqual(Array.from({ length: 25 }, (_, i) => `row ${i + 1}`))
    expect(list.state.pagination.hasMore).toBe(false)
  })

  test('loading more appends the following pages until all are shown', async () => {
    const list = await freshList()
    textRows(list.db, 25)
    await list.state.loadItems()
    await list.state.loadMoreItems()
    await list.state.loadMoreItems()
    await list.state.loadMoreItems()
    expect(contents(list.state.itemList.value)).toEqual(Array.from({ length: 25 }, (_, i) => `row ${i + 1}`))
    expect(list.state.pagination.hasMore).toBe(false)
  })

  test('a reload for a new filter is not overwritten by the slower answer for the old one', async () => {
    const list = await freshList()
    insertItem(list.db, { content: 'apple pie', copy_time: T0 - 2 })
    insertItem(list.db, { content: 'banana split', copy_time: T0 - 1 })
    const selects = holdSelects(list)
    selects.hold()
    list.state.searchFilter.content = 'apple'
    const old = list.state.loadItems()
    await settle()
    selects.release()
    list.state.searchFilter.content = 'banana'
    const current = list.state.loadItems()
    await Promise.all([old, current])
    expect(contents(list.state.itemList.value)).toEqual(['banana split'])
    expect(list.state.pagination).toMatchObject({ total: 1, isLoading: false })
  })

  test('keys typed while a search runs leave only the last search to run after it', async () => {
    const list = await freshList()
    for (const content of ['apple', 'apricot', 'banana']) insertItem(list.db, { content, copy_time: T0 })
    const selects = holdSelects(list)
    selects.hold()
    const searches: Promise<void>[] = []
    for (const typed of ['a', 'ap', 'apr', 'apri']) {
      list.state.searchFilter.content = typed
      searches.push(list.state.loadItems())
      await settle()
    }
    const before = list.transport.calls.length
    selects.release()
    await Promise.all(searches)
    // One page read: that of the last search.
    const pages = list.transport.calls.slice(before).filter((call) => /\bAS tags_json\b/.test(String(call.args?.query)))
    expect(pages).toHaveLength(1)
    expect(contents(list.state.itemList.value)).toEqual(['apricot'])
    expect(list.state.pagination.total).toBe(1)
  })

  test('a search a newer key replaces is given up where it runs, and nothing of it shows or is logged', async () => {
    const list = await freshList()
    insertItem(list.db, { content: 'apple pie', copy_time: T0 - 2 })
    insertItem(list.db, { content: 'banana split', copy_time: T0 - 1 })
    const select = list.transport.handler('plugin:sql|select')
    const giveUp = list.transport.handler('give_up_statements')
    // As the host runs it: the first search's first statement goes on until its key is given up.
    let runningKey: unknown
    let stop = () => {}
    list.transport.on('plugin:sql|select', (args) => {
      if (runningKey !== undefined || args.giveUpKey === undefined) return select(args)
      runningKey = args.giveUpKey
      return new Promise((_resolve, reject) => (stop = () => reject(STATEMENT_GIVEN_UP)))
    })
    list.transport.on('give_up_statements', (args) => {
      if (args.key === runningKey) stop()
      return giveUp(args)
    })
    list.state.searchFilter.content = 'apple'
    const first = list.state.loadItems()
    await settle()
    expect(runningKey).toBeDefined()
    list.state.searchFilter.content = 'banana'
    await Promise.all([first, list.state.loadItems()])
    expect(contents(list.state.itemList.value)).toEqual(['banana split'])
    expect(list.state.pagination).toMatchObject({ total: 1, isLoading: false })
    expect(list.transport.calls.filter((call) => call.cmd === 'give_up_statements').map((call) => call.args.key)).toEqual([runningKey])
    expect(messages('error')).toEqual([])
  })

  test('a page that answers after a reload does not join the new list', async () => {
    const list = await freshList()
    textRows(list.db, 15)
    await list.state.loadItems()
    const selects = holdSelects(list)
    selects.hold()
    const more = list.state.loadMoreItems()
    await settle()
    selects.release()
    list.state.searchFilter.content = 'row 1'
    await Promise.all([more, list.state.loadItems()])
    expect(contents(list.state.itemList.value)).toEqual(['row 1', 'row 10', 'row 11', 'row 12', 'row 13', 'row 14', 'row 15'])
  })
})

describe('a search over a large history', () => {
  test('shows its cards before its total is counted', async () => {
    const list = await freshList()
    textRows(list.db, 25)
    const sql = sqlHandlers(list.db)
    let releaseCount = () => undefined as void
    const countHeld = new Promise<void>((resolve) => (releaseCount = resolve))
    list.transport.on('plugin:sql|select', async (args) => {
      if (/COUNT\(\*\) AS total/.test(String(args.query))) await countHeld
      return sql.select(args)
    })
    // Two characters, which the index does not narrow: the total is counted after the page.
    list.state.searchFilter.content = 'ro'
    const load = list.state.loadItems()
    await eventually(() => expect(list.state.itemList.value).toHaveLength(10))
    expect(list.state.pagination).toMatchObject({ total: 0, isLoading: true })
    releaseCount()
    await load
    expect(list.state.pagination).toMatchObject({ total: 25, hasMore: true, isLoading: false })
  })
})

describe('picked-up rows under a search', () => {
  // The list holds a head of a long text; the database holds it whole and tests it as the search does.
  const LONG = `${'x'.repeat(70_000)} needle`
  test.each<[string, Record<string, unknown>, string, boolean]>([
    ['ASCII letters in either case', { content: 'hello' }, 'Hello World', true],
    ['letters beyond ASCII keep their case', { content: 'éclair' }, 'Éclair au chocolat', false],
    ['an exact match is the whole text', { content: 'World', exactMatch: true }, 'Hello World', false],
    ['an exact match of the whole text', { content: 'Hello World', exactMatch: true }, 'Hello World', true],
    ['an exclusion in other ASCII letters', { excludeText: 'secret' }, 'my Secret note', false],
    ['an exclusion with other letters beyond ASCII', { excludeText: 'ÉTÉ' }, 'un été', true],
    ['past the head the list holds', { content: 'needle' }, LONG, true],
    ['a NUL ends what LIKE looks for', { content: 'data\u0000more' }, 'my data', true],
  ])('%s', async (_name, filter, content, shown) => {
    const list = await freshList()
    textRows(list.db, 2)
    await list.state.loadItems()
    Object.assign(list.state.searchFilter, filter)
    await list.state.loadItems()
    const before = list.state.pagination.total
    const id = insertItem(list.db, { content, copy_time: T0 })
    const held = content.length > 65_536 ? { content: content.slice(0, 65_536), content_cut: 1 } : { content }
    list.state.insertItem({ id, copy_time: T0, is_topped: 0, top_time: null, type: 'text', file_path: null, link_title: null, chars: content.length, tags: [], ...held })
    const asked = () => list.transport.calls.filter((call) => /SELECT EXISTS/.test(String(call.args?.query))).length
    await eventually(() => expect(asked()).toBe(1))
    await settle()
    await settle()
    expect(list.state.itemList.value.map((entry) => entry.id).includes(id)).toBe(shown)
    await eventually(() => expect(list.state.pagination.total).toBe(before + (shown ? 1 : 0)))
  })
})

describe('picked-up rows', () => {
  test('a row stored while the first page is read is shown once the page arrives, once', async () => {
    const list = await freshList()
    textRows(list.db, 3)
    // The page is read at once; its answer waits.
    const sql = sqlHandlers(list.db)
    let answer = () => undefined as void
    const answered = new Promise<void>((resolve) => (answer = resolve))
    let pageRead = false
    list.transport.on('plugin:sql|select', async (args) => {
      const rows = sql.select(args)
      if (String(args.query).startsWith('SELECT COUNT')) return rows
      pageRead = true
      await answered
      return rows
    })
    const load = list.state.loadItems()
    await eventually(() => expect(pageRead).toBe(true))
    // Stored after the page was read: the page does not hold it.
    const id = insertItem(list.db, { content: 'copied at start', copy_time: T0 })
    list.state.insertItem({ ...list.state.itemList.value[0], id, content: 'copied at start', copy_time: T0, chars: 15, is_topped: 0, top_time: null, type: 'text', file_path: null, link_title: null, tags: [] })
    answer()
    await load
    expect(contents(list.state.itemList.value)).toEqual(['copied at start', 'row 1', 'row 2', 'row 3'])
  })

  test('rows arriving out of their copy order are listed newest copy first', async () => {
    const list = await freshList()
    textRows(list.db, 2)
    await list.state.loadItems()
    const row = (id: number, content: string, copy_time: number) => ({
      ...list.state.itemList.value[0], id, content, copy_time, is_topped: 0, top_time: null, tags: [],
    })
    // A small copy made after a large one is stored first.
    list.state.insertItem(row(101, 'small, copied second', T0 + 1500))
    list.state.insertItem(row(100, 'large, copied first', T0))
    expect(contents(list.state.itemList.value)).toEqual(['small, copied second', 'large, copied first', 'row 1', 'row 2'])
    // Sorted oldest first, a picked-up row still goes before the rest.
    list.state.searchFilter.sortOrder = 'asc'
    list.state.insertItem(row(102, 'sorted oldest first', T0 - 1))
    expect(contents(list.state.itemList.value)[0]).toBe('sorted oldest first')
  })

  test.each([
    ['a selected tag', (s: any) => (s.tagFilter.selectedTagId = 1)],
    ['a type filter that excludes the row', (s: any) => (s.searchFilter.selectTypes = ['image'])],
  ])('are not shown under %s', async (_name, narrow) => {
    const list = await freshList()
    textRows(list.db, 3)
    await list.state.loadItems()
    narrow(list.state)
    list.state.insertItem({ ...list.state.itemList.value[0], id: 999, content: 'new', copy_time: T0 })
    expect(list.state.itemList.value.map((entry) => entry.id)).not.toContain(999)
  })
})

describe('the footer total between loads', () => {
  // The total counts the rows the filters match, also those not shown yet.
  test.each([
    ['a new row into an empty history', 0, (db: SqliteDatabase) => insertItem(db, { content: 'new', copy_time: T0 }), 1],
    ['a new row into a history of more pages', 25, (db: SqliteDatabase) => insertItem(db, { content: 'new', copy_time: T0 }), 26],
    ['a repeat of a row on a later page', 25, (db: SqliteDatabase) => {
      const id = (db.prepare("SELECT id FROM clipboard_items WHERE content = 'row 20'").get() as { id: number }).id
      db.prepare('UPDATE clipboard_items SET copy_time = ? WHERE id = ?').run(T0, id)
      return id
    }, 25],
  ])('follows %s', async (_name, stored, store, total) => {
    const list = await freshList()
    textRows(list.db, stored)
    await list.state.loadItems()
    const id = store(list.db)
    list.state.insertItem({ id, content: 'new', copy_time: T0, is_topped: 0, top_time: null, type: 'text', file_path: null, link_title: null, chars: 3, tags: [] })
    await settle()
    expect(list.state.pagination.total).toBe(total)
    expect(list.state.itemList.value[0].id).toBe(id)
  })

  test('follows a deleted row', async () => {
    const list = await freshList()
    textRows(list.db, 3)
    await list.state.loadItems()
    await list.state.deleteItem(list.state.itemList.value[0], 0, list.language, messageBar().bar)
    await settle()
    expect(list.state.pagination.total).toBe(2)
  })
})

describe('putting entries on top and taking them off', () => {
  test('putting the fifth entry on top moves it to the first place', async () => {
    const list = await freshList()
    const ids = textRows(list.db, 10)
    await list.state.loadItems()
    await list.state.topItem(ids[4], 4)
    expect(list.state.itemList.value.map((entry) => entry.id)).toEqual([ids[4], ...ids.slice(0, 4), ...ids.slice(5)])
    expect(list.state.itemList.value[0]).toMatchObject({ is_topped: 1, top_time: T0 })
  })

  test('an entry put on top while a new row arrived is the one that moves', async () => {
    const list = await freshList()
    const ids = textRows(list.db, 5)
    await list.state.loadItems()
    const selects = holdSelects(list)
    selects.hold()
    const topping = list.state.topItem(ids[3], 3)
    await settle()
    list.state.insertItem({ ...list.state.itemList.value[0], id: 777, content: 'new', copy_time: T0 })
    selects.release()
    await topping
    expect(list.state.itemList.value.map((entry) => entry.id)).toEqual([ids[3], 777, ids[0], ids[1], ids[2], ids[4]])
  })

  test.each([
    ['the only entry on top, next one older: it stays first', [['A', 30, 50], ['B', 20], ['C', 10]], 'A', ['A', 'B', 'C']],
    ['it goes before the first older entry not on top', [['A', 15, 50], ['B', 20], ['C', 10]], 'A', ['B', 'A', 'C']],
    ['other entries on top are skipped', [['T', 40, 60], ['A', 15, 50], ['B', 20], ['C', 10]], 'A', ['T', 'B', 'A', 'C']],
    ['every entry not on top is newer: it leaves the list', [['A', 5, 50], ['B', 20], ['C', 10]], 'A', ['B', 'C']],
    ['the only entry shown takes the read row', [['A', 5, 50]], 'A', ['A']],
    // The fourth field is the copy order: C was copied first, while the clock ran far ahead.
    ['it goes by the order the copies were made in, whatever their times', [['A', 15, 50, 3], ['B', 20, null, 4], ['C', 999, null, 2]], 'A', ['B', 'A', 'C']],
  ])('taking off: %s', async (_name, rows, target, expected) => {
    const list = await freshList()
    const ids: Record<string, number> = {}
    for (const [content, copyTime, topTime, copyOrder] of rows as [string, number, (number | null)?, number?][]) {
      ids[content] = insertItem(list.db, { content, copy_time: copyTime, top_time: topTime ?? null, copy_order: copyOrder })
    }
    await list.state.loadItems()
    const index = list.state.itemList.value.findIndex((entry) => entry.content === target)
    await list.state.untopItem(ids[target], index)
    expect(contents(list.state.itemList.value)).toEqual(expected)
    const shown = list.state.itemList.value.find((entry) => entry.content === target)
    if (shown) expect(shown).toMatchObject({ is_topped: 0, top_time: null })
  })
})

describe('deleting, tags and clearing', () => {
  test('deleting one of ten shown entries appends the next page at once', async () => {
    const list = await freshList()
    const ids = textRows(list.db, 15)
    const { bar, shown } = messageBar()
    await list.state.loadItems()
    await list.state.deleteItem(list.state.itemList.value[2], 2, list.language, bar)
    await settle()
    expect(list.state.itemList.value.map((entry) => entry.id)).toEqual(ids.filter((_, i) => i !== 2))
    expect(shown).toEqual([{ kind: 'success', text: 'deleted' }])
  })

  test('deleting a file entry forgets its paths', async () => {
    const list = await freshList()
    const paths = [join(folder, 'a.txt'), join(folder, 'b.txt')]
    paths.forEach((path) => writeFileSync(path, 'x'))
    insertItem(list.db, { type: 'file', file_path: JSON.stringify(paths), copy_time: T0 })
    await list.state.loadItems()
    await settle()
    expect([...list.state.fileExistCache.keys()]).toEqual(paths)
    await list.state.deleteItem(list.state.itemList.value[0], 0, list.language, messageBar().bar)
    expect(list.state.fileExistCache.size).toBe(0)
  })

  test('binding shows the chip and tells the tags page; a deleted tag changes nothing', async () => {
    const list = await freshList()
    const [id] = textRows(list.db, 1)
    const tagId = insertTag(list.db, 'work')
    const { bar, shown } = messageBar()
    await list.state.loadItems()
    const tag = { id: tagId, name: 'work', color: '#123456', created_at: 1 }
    await list.state.bindTag(list.state.itemList.value[0], 0, tag, bar)
    expect(list.state.itemList.value[0].tags).toEqual([tag])
    expect(list.state.isTagBound(id, tagId)).toBe(true)
    expect(list.transport.emitted.map((e) => e.event)).toEqual(['update-bind-quantity'])

    const gone = { ...tag, id: tagId + 1 }
    await expect(list.state.bindTag(list.state.itemList.value[0], 0, gone, bar)).rejects.toThrow('标签不存在')
    expect(list.state.itemList.value[0].tags).toEqual([tag])
    expect(shown).toEqual([{ kind: 'success', text: 'bound' }])
  })

  test('unbinding removes the chip and tells the tags page', async () => {
    const list = await freshList()
    const [id] = textRows(list.db, 1)
    const tagId = insertTag(list.db, 'work')
    bindTag(list.db, id, tagId)
    await list.state.loadItems()
    const entry = list.state.itemList.value[0]
    await list.state.unbindTag(entry, entry.tags![0], 0, list.language, messageBar().bar)
    expect(list.state.itemList.value[0].tags).toEqual([])
    expect(list.db.prepare('SELECT COUNT(*) AS n FROM item_tags').get()).toEqual({ n: 0 })
    expect(list.transport.emitted.map((e) => e.event)).toEqual(['update-bind-quantity'])
  })

  test('clearing empties the list and the footer total', async () => {
    const list = await freshList()
    textRows(list.db, 3)
    const { bar, shown } = messageBar()
    await list.state.loadItems()
    await list.state.clearAllData(bar)
    expect(list.state.itemList.value).toEqual([])
    expect(list.state.pagination.total).toBe(0)
    expect(shown).toEqual([{ kind: 'success', text: 'cleared' }])
  })
})

describe('a database that refuses the change', () => {
  // Reads still work; every write fails, as with a locked or read-only file.
  async function refusingWrites() {
    const list = await freshList()
    const [id] = textRows(list.db, 3)
    const tagId = insertTag(list.db, 'work')
    bindTag(list.db, id, tagId)
    await list.state.loadItems()
    list.transport.on('plugin:sql|execute', () => {
      throw 'attempt to write a readonly database'
    })
    return { list, before: JSON.parse(JSON.stringify(list.state.itemList.value)) }
  }

  test.each([
    ['putting on top', (s: any) => s.topItem(s.itemList.value[2].id, 2)],
    ['taking off', (s: any) => s.untopItem(s.itemList.value[0].id, 0)],
    ['deleting', (s: any, l: any, bar: any) => s.deleteItem(s.itemList.value[1], 1, l, bar)],
    ['unbinding', (s: any, l: any, bar: any) => s.unbindTag(s.itemList.value[0], s.itemList.value[0].tags[0], 0, l, bar)],
  ])('%s leaves the list as stored and claims no success', async (_name, act) => {
    const { list, before } = await refusingWrites()
    const { bar, shown } = messageBar()
    await act(list.state, list.language, bar)
    await settle()
    expect(list.state.itemList.value).toEqual(before)
    expect(shown).toEqual([])
  })
})

describe('copying back', () => {
  test.each([
    ['text', { content: 'hello', type: 'text' }, { content: 'hello', format: 'text' }],
    ['code', { content: 'a = 1', type: 'code' }, { content: 'a = 1', format: 'text' }],
    ['link', { content: 'https://x.org', type: 'link' }, { content: 'https://x.org', format: 'text' }],
    ['image', { type: 'image', file_path: '/img/1.jpg' }, { content: '/img/1.jpg', format: 'image' }],
  ])('a %s entry', async (_name, row, written) => {
    const list = await freshList()
    insertItem(list.db, { ...row, copy_time: T0 })
    const { bar, shown } = messageBar()
    await list.state.loadItems()
    const copying = list.state.copyItem(list.state.itemList.value[0], bar)
    await settle(10)
    await copying
    expect(list.clipboard).toEqual([written])
    expect(shown).toEqual([{ kind: 'success', text: 'copied' }])
  })

  test('a refused write shows the failure', async () => {
    const list = await freshList()
    textRows(list.db, 1)
    list.answerClipboard(false)
    const { bar, shown } = messageBar()
    await list.state.loadItems()
    const copying = list.state.copyItem(list.state.itemList.value[0], bar)
    await settle(10)
    await copying
    expect(shown).toEqual([{ kind: 'error', text: 'copy failed' }])
  })

  test('a file entry copies only the files that still exist', async () => {
    const list = await freshList()
    const paths = ['a.txt', 'b.txt', 'c.txt'].map((name) => join(folder, name))
    paths.forEach((path) => writeFileSync(path, 'x'))
    insertItem(list.db, { type: 'file', file_path: JSON.stringify(paths), copy_time: T0 })
    await list.state.loadItems()
    await settle()
    rmSync(paths[1])
    const copying = list.state.copyItem(list.state.itemList.value[0], messageBar().bar)
    await settle(10)
    await copying
    expect(list.clipboard).toEqual([{ content: JSON.stringify([paths[0], paths[2]]), format: 'files' }])
  })

  test("a double-click on a file tile copies that file only, and the card's own copy is skipped", async () => {
    const list = await freshList()
    const paths = ['a.txt', 'b.txt'].map((name) => join(folder, name))
    paths.forEach((path) => writeFileSync(path, 'x'))
    insertItem(list.db, { type: 'file', file_path: JSON.stringify(paths), copy_time: T0 })
    await list.state.loadItems()
    await settle()
    const entry = list.state.itemList.value[0]
    const { bar, shown } = messageBar()
    const tile = list.state.copySingleFile(entry.id, paths[1], bar, list.language)
    const card = list.state.copyItem(entry, bar)
    await settle(10)
    await Promise.all([tile, card])
    expect(list.clipboard).toEqual([{ content: JSON.stringify([paths[1]]), format: 'files' }])
    expect(shown).toEqual([{ kind: 'success', text: 'copied' }])
  })

  test('a single file that is gone is not copied', async () => {
    const list = await freshList()
    const path = join(folder, 'gone.txt')
    const [id] = [insertItem(list.db, { type: 'file', file_path: JSON.stringify([path]), copy_time: T0 })]
    const { bar, shown } = messageBar()
    await list.state.loadItems()
    await settle()
    await list.state.copySingleFile(id, path, bar, list.language)
    expect(list.clipboard).toEqual([])
    expect(shown).toEqual([{ kind: 'error', text: 'file missing' }])
  })

  test.each([
    ['auto hide on hides the window after a copy', true, false, true],
    ['a pinned window stays', true, true, false],
    ['auto hide off leaves the window', false, false, false],
  ])('%s', async (_name, autoHide, pinned, hidden) => {
    const list = await freshList()
    list.transport.on('plugin:window|hide', () => null).on('hide_win_msg', () => null)
    textRows(list.db, 1)
    await list.state.loadItems()
    list.state.autoHideEnabled.value = autoHide
    const { useListFixedListenStore } = await import('@/stores/listFixedListen')
    if (pinned) useListFixedListenStore().fixed()
    const copying = list.state.copyItem(list.state.itemList.value[0], messageBar().bar)
    await settle(10)
    await copying
    const commands = list.transport.calls.map((call) => call.cmd)
    expect(commands.includes('plugin:window|hide') && commands.includes('hide_win_msg')).toBe(hidden)
  })
})

describe('the simple search box', () => {
  async function listWithSearchModel(model: string) {
    const list = await freshList()
    dataFiles.set('settings.json', JSON.stringify({ searchModel: model }))
    textRows(list.db, 3)
    await list.state.loadItems()
    return { list, searches: vi.spyOn(list.ClipboardDB.prototype, 'searchItems') }
  }

  test('closing it with no filter set does not reload', async () => {
    const { list, searches } = await listWithSearchModel('simple')
    await list.state.toggleSearch()
    expect(list.state.searchBoxVisible.value).toBe(true)
    await list.state.toggleSearch()
    expect(list.state.searchBoxVisible.value).toBe(false)
    expect(searches).not.toHaveBeenCalled()
  })

  test('closing it with a type selected resets the filter and reloads', async () => {
    const { list, searches } = await listWithSearchModel('simple')
    await list.state.toggleSearch()
    list.state.searchFilter.selectTypes = ['code']
    list.state.searchFilter.maxLength = 0
    await list.state.toggleSearch()
    expect(list.state.searchFilter).toMatchObject({ selectTypes: [], maxLength: undefined, content: '' })
    expect(searches).toHaveBeenCalledTimes(1)
    expect(list.state.itemList.value).toHaveLength(3)
  })

  test('the advanced search opens its window instead', async () => {
    const { list } = await listWithSearchModel('advanced')
    list.transport.on('plugin:window|get_all_windows', () => ['list', 'itemSearch']).on('plugin:window|show', () => null)
    list.transport.on('plugin:window|set_focus', () => null).on('get_page_locale', () => '{}')
    await list.state.toggleSearch()
    expect(list.state.searchBoxVisible.value).toBe(false)
    expect(list.transport.calls).toContainEqual({ cmd: 'plugin:window|show', args: { label: 'itemSearch' } })
  })
})

describe('events from the other windows', () => {
  async function started() {
    const list = await freshList()
    await list.state.initListData()
    await settle()
    return list
  }

  test('an advanced search sorted by length keeps its order when more is loaded', async () => {
    const list = await started()
    for (let n = 1; n <= 14; n++) insertItem(list.db, { content: 'x'.repeat(n), copy_time: T0 - n })
    list.transport.deliver({
      event: 'search-update',
      windowLabel: 'itemSearch',
      payload: { text: '', types: [], minLength: 0, exactMatch: false, sortField: 'length', sortOrder: 'asc' },
    })
    await settle()
    expect(list.state.searchFilter).toMatchObject({ sortField: 'length', sortOrder: 'asc', minLength: null })
    await list.state.loadMoreItems()
    expect(list.state.itemList.value.map((entry) => entry.chars)).toEqual(Array.from({ length: 14 }, (_, i) => i + 1))
  })

  test.each([
    ['the advanced search window going resets the filter', 'itemSearch', 3],
    ['another window going leaves it', 'tags', 1],
  ])('%s', async (_name, label, shownAfter) => {
    const list = await started()
    for (const content of ['apple pie', 'banana', 'cherry']) insertItem(list.db, { content, copy_time: T0 })
    list.transport.deliver({ event: 'search-update', windowLabel: 'itemSearch', payload: { text: 'apple', types: ['text'] } })
    await settle()
    expect(contents(list.state.itemList.value)).toEqual(['apple pie'])
    list.transport.deliver({ event: 'vellumine://window-destroyed', windowLabel: '', payload: { label } })
    await settle()
    expect(list.state.itemList.value).toHaveLength(shownAfter)
    expect(list.state.filterIsModified()).toBe(shownAfter === 1)
  })

  test('a text saved in the editor reaches its card', async () => {
    const list = await started()
    const [id] = textRows(list.db, 2)
    await list.state.loadItems()
    list.db.prepare('UPDATE clipboard_items SET content = ?, chars = ? WHERE id = ?').run('edited text', 11, id)
    list.transport.deliver({ event: 'update-content', windowLabel: 'itemEditor', payload: { itemId: String(id) } })
    await settle()
    expect(list.state.itemList.value[0]).toMatchObject({ content: 'edited text', chars: 11 })
  })

  test('a clipboard change is stored and placed', async () => {
    const list = await started()
    textRows(list.db, 2)
    await list.state.loadItems()
    list.transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: { type: 'text', content: 'fresh copy' } })
    await settle(10)
    expect(contents(list.state.itemList.value)).toEqual(['fresh copy', 'row 1', 'row 2'])
  })

  describe('copies across a clock that was moved', () => {
    const DAY = 86_400_000
    const yearAhead = T0 + 365 * DAY

    /**
     * A list of two older rows and CONTENTSAHEAD copied a year ahead; COPYAT copies once the clock
     * reads a given time (COPYNOW: right again).
     */
    async function copiedAcrossTheClock(contentsAhead: string[], reloadBefore: boolean) {
      const list = await started()
      textRows(list.db, 2)
      await list.state.loadItems()
      const copyAt = async (content: string, copy_time: number) => {
        vi.setSystemTime(copy_time)
        list.transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: { type: 'text', content, copy_time } })
        await settle(10)
      }
      for (const [i, content] of contentsAhead.entries()) await copyAt(content, yearAhead + i)
      if (reloadBefore) await list.state.loadItems()
      return { list, copyAt, copyNow: () => copyAt('after the clock was set right', T0) }
    }

    const shownTimes = (list: Awaited<ReturnType<typeof copiedAcrossTheClock>>['list']) =>
      list.state.itemList.value.map(({ content, copy_time }) => ({ content, copy_time }))

    test('once set right, a copy goes above the cards copied while it ran ahead, and every card keeps its time', async () => {
      const { list, copyNow } = await copiedAcrossTheClock(['copied a year ahead', 'then this'], false)
      await copyNow()
      expect(shownTimes(list)).toEqual([
        { content: 'after the clock was set right', copy_time: T0 },
        { content: 'then this', copy_time: yearAhead + 1 },
        { content: 'copied a year ahead', copy_time: yearAhead },
        { content: 'row 1', copy_time: T0 - 1000 },
        { content: 'row 2', copy_time: T0 - 2000 },
      ])
      // The list placed it where a load puts it.
      const placed = shownTimes(list)
      await list.state.loadItems()
      expect(shownTimes(list)).toEqual(placed)
    })

    test('is shown when every card was copied while it ran ahead and more rows follow', async () => {
      const { list, copyNow } = await copiedAcrossTheClock(Array.from({ length: 10 }, (_, i) => `ahead ${i}`), true)
      expect(list.state.pagination.hasMore).toBe(true)
      await copyNow()
      expect(contents(list.state.itemList.value)[0]).toBe('after the clock was set right')
    })

    test('under a shown search, a copy made with the clock set back goes first among the matches', async () => {
      const { list, copyAt } = await copiedAcrossTheClock([], false)
      list.state.searchFilter.content = 'row'
      await list.state.loadItems()
      await copyAt('a row copied with the clock set back', T0 - 3 * DAY)
      await copyAt('no match', T0 - 3 * DAY + 1000)
      await eventually(() => expect(contents(list.state.itemList.value)).toEqual(['a row copied with the clock set back', 'row 1', 'row 2']))
    })

    test.each([
      ['an hour', 3_600_000],
      ['three days', 3 * DAY],
    ])('set back %s before any copy of the session: the next copies go first, in their order', async (_name, back) => {
      const { list, copyAt } = await copiedAcrossTheClock([], false)
      await copyAt('copied with the clock set back', T0 - back)
      await copyAt('and after it', T0 - back + 1000)
      expect(shownTimes(list)).toEqual([
        { content: 'and after it', copy_time: T0 - back + 1000 },
        { content: 'copied with the clock set back', copy_time: T0 - back },
        { content: 'row 1', copy_time: T0 - 1000 },
        { content: 'row 2', copy_time: T0 - 2000 },
      ])
    })
  })

  test('dispose removes every listener it registered', async () => {
    const list = await started()
    expect(list.transport.listenerCount()).toBeGreaterThan(0)
    list.state.disposeListData()
    expect(list.transport.listenerCount()).toBe(0)
  })
})

describe('rows that retention deletes', () => {
  test('a pass after a copy takes the cards of the rows it deleted off the open list', async () => {
    const list = await freshList({ settings: { maxHistoryItems: 3 } })
    await list.state.initListData()
    textRows(list.db, 3)
    await list.state.loadItems()
    expect(contents(list.state.itemList.value)).toEqual(['row 1', 'row 2', 'row 3'])
    list.transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: { type: 'text', content: 'fresh copy' } })
    await settle(10)
    expect(contents(list.state.itemList.value)).toEqual(['fresh copy', 'row 1', 'row 2'])
    expect(list.state.pagination.total).toBe(3)
  })

  test('the hourly pass does too, and a list that was left follows no more', async () => {
    const list = await freshList({ settings: { dataRetentionDays: 1 } })
    await list.state.initListData()
    insertItem(list.db, { content: 'today', copy_time: T0 - 1000 })
    insertItem(list.db, { content: 'last week', copy_time: T0 - 7 * 86_400_000 })
    await list.state.loadItems()
    expect(contents(list.state.itemList.value)).toEqual(['today', 'last week'])
    const retention = await list.DataClear.getInstance()
    await retention.dataClear()
    await settle()
    expect(contents(list.state.itemList.value)).toEqual(['today'])

    list.state.disposeListData()
    const old = insertItem(list.db, { content: 'old again', copy_time: T0 - 7 * 86_400_000 })
    list.state.itemList.value.push({ ...list.state.itemList.value[0], id: old, content: 'old again' })
    await retention.dataClear()
    await settle()
    expect(contents(list.state.itemList.value)).toEqual(['today', 'old again'])
  })
})

describe('copies that cannot be stored', () => {
  test('each kind of failure shows once and stays, until a copy is stored again', async () => {
    const list = await freshList()
    const shown: { text: string; options: unknown }[] = []
    const bar = { success: () => undefined, error: (text: string, options?: unknown) => void shown.push({ text, options }) }
    await list.state.initListData(bar as never)
    await settle()
    let copies = 0
    const copy = async () => {
      copies += 1
      list.transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: { type: 'text', content: `copy ${copies} ${'x'.repeat(20_000)}` } })
      await settle(10)
    }
    const texts = () => shown.map((note) => note.text)
    const pages = (list.db.pragma('page_count', { simple: true }) as number) + 1

    // The disk is full: no page can be added.
    list.db.pragma(`max_page_count = ${pages}`)
    await copy()
    await copy()
    expect(texts()).toEqual(['not saved: database or disk is full'])
    expect(shown[0].options).toMatchObject({ duration: 0, closable: true })
    // The data folder went read-only as well: another kind.
    list.db.pragma('query_only = ON')
    await copy()
    await copy()
    expect(texts()).toEqual(['not saved: database or disk is full', 'not saved: attempt to write a readonly database'])

    // Space returns: recording goes on, and the next failure is told again.
    list.db.pragma('query_only = OFF')
    list.db.pragma('max_page_count = 1073741823')
    await copy()
    expect(list.state.itemList.value[0].content).toMatch(/^copy 5 /)
    list.db.pragma(`max_page_count = ${list.db.pragma('page_count', { simple: true })}`)
    await copy()
    expect(texts()).toHaveLength(3)
    expect(texts()[2]).toBe('not saved: database or disk is full')
    list.state.disposeListData()
  })
})

describe('file caches', () => {
  test('folders are found by a name without "." and existence is checked again every minute', async () => {
    const list = await freshList()
    const plain = join(folder, 'plain')
    const dotted = join(folder, 'v1.2')
    const file = join(folder, 'note.txt')
    mkdirSync(plain)
    mkdirSync(dotted)
    writeFileSync(file, 'x')
    insertItem(list.db, { type: 'file', file_path: JSON.stringify([plain, dotted, file]), copy_time: T0 })
    dataFiles.set('settings.json', JSON.stringify({ displayThumbnailImage: false }))
    await list.state.startFileExistRefresh()
    expect(list.state.thumbnailVisible.value).toBe(false)
    await list.state.loadItems()
    await settle()
    expect(Object.fromEntries(list.state.fileExistCache)).toEqual({ [plain]: true, [dotted]: true, [file]: true })
    expect(Object.fromEntries(list.state.folderCache)).toEqual({ [plain]: true })

    rmSync(file)
    await settle(60_000)
    expect(list.state.fileExistCache.get(file)).toBe(false)
    list.state.stopFileExistRefresh()
    expect(vi.getTimerCount()).toBe(0)
    expect(list.transport.listenerCount()).toBe(0)
  })
})

describe('a list scrolled far and back', () => {
  /** Loads on (FORWARD) or back until the list ends, noting each row the first time it is shown. */
  async function scroll(state: Awaited<ReturnType<typeof freshList>>['state'], forward: boolean) {
    const seen = state.itemList.value.map((entry) => entry.id)
    const bound = state.MAX_SHOWN_CARDS
    for (let step = 0; step < 200 && (forward ? state.pagination.hasMore : state.pagination.hasEarlier); step++) {
      await (forward ? state.loadMoreItems() : state.loadEarlierItems())
      const shown = state.itemList.value.map((entry) => entry.id)
      expect(shown.length).toBeLessThanOrEqual(bound)
      const known = new Set(seen)
      const added = shown.filter((id) => !known.has(id))
      if (forward) seen.push(...added)
      else seen.unshift(...added)
    }
    return seen
  }

  test.each<[string, { sortField?: string; sortOrder?: string }, number]>([
    ['newest first, some on top', {}, 0],
    ['oldest first', { sortOrder: 'asc' }, 0],
    ['by length, files without one', { sortField: 'length', sortOrder: 'asc' }, 20],
  ])('%s: shows every row once, in order, and no more cards than its bound', async (_name, sort, files) => {
    const list = await freshList()
    const ids = textRows(list.db, 180)
    for (let i = 0; i < files; i++) insertItem(list.db, { type: 'file', file_path: `["/f/${i}"]`, copy_time: T0 - i * 700 })
    list.db.prepare('UPDATE clipboard_items SET is_topped = 1, top_time = ? WHERE id IN (?, ?)').run(T0, ids[40], ids[120])
    Object.assign(list.state.searchFilter, sort)
    const everything = list.db
      .prepare('SELECT id FROM clipboard_items ORDER BY top_time DESC, ' + (sort.sortField === 'length' ? 'chars' : 'copy_time') + ` ${sort.sortOrder === 'asc' ? 'ASC' : 'DESC'}, id DESC`)
      .all()
      .map((row) => (row as { id: number }).id)
    await list.state.loadItems()
    expect(await scroll(list.state, true)).toEqual(everything)
    expect(list.state.pagination.hasEarlier).toBe(true)
    expect(list.state.itemList.value.at(-1)?.id).toBe(everything.at(-1))
    expect(await scroll(list.state, false)).toEqual(everything)
    expect(list.state.itemList.value[0].id).toBe(everything[0])
    expect(list.state.pagination).toMatchObject({ hasEarlier: false, hasMore: true, total: everything.length })
  })

  test('copies that come while the first cards are let go of show when scrolled back to; quick paste takes the newest', async () => {
    const list = await freshList()
    textRows(list.db, 120)
    await list.state.loadItems()
    while (!list.state.pagination.hasEarlier) await list.state.loadMoreItems()
    const shownBefore = list.state.itemList.value.map((entry) => entry.id)
    const id = insertItem(list.db, { content: 'fresh copy', copy_time: T0 })
    list.state.insertItem({ ...list.state.itemList.value[0], id, content: 'fresh copy', copy_time: T0, chars: 10, tags: [] })
    expect(list.state.itemList.value.map((entry) => entry.id)).toEqual(shownBefore)
    expect((await list.state.entryFromTop(1))?.content).toBe('fresh copy')
    expect((await list.state.entryFromTop(3))?.content).toBe('row 2')
    while (list.state.pagination.hasEarlier) await list.state.loadEarlierItems()
    expect(contents(list.state.itemList.value).slice(0, 3)).toEqual(['fresh copy', 'row 1', 'row 2'])
  })

  test.each([
    ['the count limit lowered and a copy', 'count'],
    ['the hourly pass of the age limit', 'age'],
  ])('%s cutting the rows of a list scrolled to its end leaves every row left reachable', async (_name, rule) => {
    const list = await freshList({ settings: { dataRetentionDays: rule === 'age' ? 1 : 0 } })
    await list.state.initListData()
    for (let i = 1; i <= 300; i++) insertItem(list.db, { content: `row ${i}`, copy_time: T0 - i * 1000 - (i > 100 ? 2 * 86_400_000 : 0) })
    await list.state.loadItems()
    while (list.state.pagination.hasMore) await list.state.loadMoreItems()
    expect(contents(list.state.itemList.value).at(-1)).toBe('row 300')
    if (rule === 'count') {
      list.transport.deliver({ event: 'update-data-history-restrict', windowLabel: '', payload: { dataRetentionDays: 0, maxHistoryItems: 100 } })
      await settle()
      list.transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: { type: 'text', content: 'fresh copy', copy_time: T0 } })
    } else {
      await (await list.DataClear.getInstance()).dataClear()
    }
    await eventually(() => expect(list.db.prepare('SELECT count(*) AS n FROM clipboard_items').get()).toEqual({ n: 100 }))
    await (await list.DataClear.getInstance()).cutDone()
    await settle(10)
    const reachable = new Set([...(await scroll(list.state, false)), ...(await scroll(list.state, true))])
    const everything = list.db.prepare('SELECT id FROM clipboard_items').all().map((row) => (row as { id: number }).id)
    expect([...reachable].sort()).toEqual(everything.sort())
    expect(list.state.pagination.total).toBe(100)
  })

  test('copies that come while the list is at its top keep it bounded', async () => {
    const list = await freshList()
    textRows(list.db, 30)
    await list.state.loadItems()
    for (let n = 1; n <= list.state.MAX_SHOWN_CARDS + 5; n++) {
      const id = insertItem(list.db, { content: `copy ${n}`, copy_time: T0 + n })
      list.state.insertItem({ ...list.state.itemList.value[0], id, content: `copy ${n}`, copy_time: T0 + n, chars: 6, tags: [] })
    }
    expect(list.state.itemList.value).toHaveLength(list.state.MAX_SHOWN_CARDS)
    expect(list.state.itemList.value[0].content).toBe(`copy ${list.state.MAX_SHOWN_CARDS + 5}`)
    expect(list.state.pagination.hasMore).toBe(true)
    await list.state.loadMoreItems()
    expect(contents(list.state.itemList.value).slice(-10)).toEqual([5, 4, 3, 2, 1].map((n) => `copy ${n}`).concat([1, 2, 3, 4, 5].map((n) => `row ${n}`)))
  })
})
