import { beforeEach, describe, expect, test, vi } from 'vitest'
import type { SearchFilter } from '@/services/database/records'
import { bindTag, freshHistory, insertItem, insertTag, itemIds } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { sqlHandlers } from '../../support/sqliteTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

beforeEach(clearLog)

// Each row is known by a label; the rows' times make the default order the order below, reversed.
const ROWS: Record<string, { content?: string; type?: string; file_path?: string; copy_time: number }> = {
  xabcx: { content: 'xabcx', copy_time: 1 },
  ABC: { content: 'ABC', copy_time: 2 },
  abc: { content: 'abc', copy_time: 3 },
  Éclair: { content: 'Éclair', copy_time: 4 },
  éclair: { content: 'éclair', copy_time: 5 },
  '50%': { content: '50%', copy_time: 6 },
  '500': { content: '500', copy_time: 7 },
  '5_0': { content: '5_0', copy_time: 8 },
  '50% off': { content: '50% off', copy_time: 9 },
  'a\\b': { content: 'a\\b', copy_time: 10 },
  file: { type: 'file', file_path: JSON.stringify(['/home/u/a\\b.txt']), copy_time: 11 },
  image: { type: 'image', file_path: '/data/images/Vellumine_1.jpg', copy_time: 12 },
  'Ex.ample': { content: 'Ex.ample', copy_time: 13 },
  ex_ample: { content: 'ex_ample', copy_time: 14 },
}
const TEXT_ROWS = Object.keys(ROWS).filter((label) => !['file', 'image'].includes(label))

async function labelledHistory() {
  const harness = await freshHistory()
  const labels = new Map<number, string>()
  for (const [label, row] of Object.entries(ROWS)) labels.set(insertItem(harness.db, row), label)
  const found = async (filter: SearchFilter) => {
    const page = await harness.history.searchItems({ pageSize: 50, ...filter })
    expect(page.total).toBe(page.items.length)
    return page.items.map((item) => labels.get(item.id)!).sort()
  }
  return { ...harness, found }
}

describe('searchItems filters', () => {
  const CASES: [string, SearchFilter, string[]][] = [
    ['a substring, ASCII letters in any case', { content: 'abc' }, ['ABC', 'abc', 'xabcx']],
    ['exact match is the whole value', { content: 'abc', exactMatch: true }, ['abc']],
    ['exact match on a file row is its JSON text', { content: ROWS.file.file_path, exactMatch: true }, ['file']],
    ['non-ASCII letters keep their case', { content: 'éclair' }, ['éclair']],
    ['"50%" finds only "50%"', { content: '50%' }, ['50% off', '50%'].sort()],
    ['"_" is a character, not a wildcard', { content: '5_0' }, ['5_0']],
    ['a backslash is a character', { content: 'a\\b' }, ['a\\b']],
    ['a file row matches its JSON text, backslashes doubled', { content: 'a\\\\b' }, ['file']],
    // These start with a common letter and hold a much rarer character, which is looked for first.
    ['a rarer character further on: ASCII letters still in any case', { content: 'EX.A' }, ['Ex.ample']],
    ['a rarer character further on: still literal', { content: 'ex_a' }, ['ex_ample']],
    ['a rarer character further on, excluded', { excludeText: 'eX.a' }, Object.keys(ROWS).filter((l) => l !== 'Ex.ample').sort()],
    ['a first letter beyond ASCII keeps its case', { content: 'Éclair' }, ['Éclair']],
    ['blank content is no filter', { content: '   ' }, Object.keys(ROWS).sort()],
    ['minimum length 0 still drops file and image rows', { minLength: 0 }, TEXT_ROWS.sort()],
    ['length bounds are inclusive', { minLength: 3, maxLength: 3 }, ['5_0', '500', '50%', 'ABC', 'a\\b', 'abc'].sort()],
    ['excluded text keeps rows whose NULL content passes', { excludeText: 'abc' }, Object.keys(ROWS).filter((l) => !/abc/i.test(l)).sort()],
    ['excluded text is literal too', { excludeText: '%' }, Object.keys(ROWS).filter((l) => !l.includes('%')).sort()],
    ['types', { selectTypes: ['image', 'file'] }, ['file', 'image']],
    ['an empty type list is no filter', { selectTypes: [] }, Object.keys(ROWS).sort()],
    ['dates are inclusive bounds', { startDate: 11, endDate: 12 }, ['file', 'image']],
    ['null bounds are unset', { minLength: null, maxLength: null, startDate: null, endDate: null }, Object.keys(ROWS).sort()],
  ]

  test.each(CASES)('%s', async (_name, filter, expected) => {
    const { found } = await labelledHistory()
    expect(await found(filter)).toEqual(expected)
  })

  // Past SQLite's bound on a LIKE pattern (50,000 bytes) the same rule must hold: ASCII letters in
  // either case, other letters as they are, wildcards literal.
  test('a text longer than a LIKE pattern may be is found and excluded by the same rule', async () => {
    const harness = await freshHistory()
    const long = 'Ab%_'.repeat(15_000) // 60,000 characters
    const wide = 'É文'.repeat(10_000) // 20,000 characters, 50,000 bytes once in a pattern with its % signs
    const labels = new Map<number, string>()
    const rows: Record<string, string> = {
      whole: long,
      inside: `before ${long} after`,
      otherCase: long.toLowerCase(),
      wildcardsDiffer: long.replace(/%_/g, 'xy'),
      wide: `${wide}!`,
      wideOtherCase: `${wide.toLowerCase()}!`,
    }
    for (const [label, content] of Object.entries(rows)) labels.set(insertItem(harness.db, { content, copy_time: 100 }), label)
    const search = async (filter: SearchFilter) => {
      const page = await harness.history.searchItems({ pageSize: 50, ...filter })
      expect(messages('error')).toEqual([])
      return page.items.map((item) => labels.get(item.id)).filter(Boolean).sort()
    }
    expect(await search({ content: long })).toEqual(['inside', 'otherCase', 'whole'])
    expect(await search({ content: long.toUpperCase() })).toEqual(['inside', 'otherCase', 'whole'])
    expect(await search({ content: `${wide}!` })).toEqual(['wide'])
    expect(await search({ content: long, exactMatch: true })).toEqual(['whole'])
    expect(await search({ excludeText: long, content: 'Ab' })).toEqual(['wildcardsDiffer'])
  })

  test('quotes and SQL in the text stay data', async () => {
    const { db, history } = await freshHistory()
    const tricky = "it's'); DROP TABLE tags; --"
    await history.saveClipboardItem(tricky, 'text')
    const page = await history.searchItems({ content: "'); DROP", excludeText: "x' OR '1'='1", pageSize: 10 })
    expect(page.items.map((item) => item.content)).toEqual([tricky])
    expect(db.prepare("SELECT name FROM sqlite_master WHERE name = 'tags'").all()).toHaveLength(1)
  })

  test('an unknown sort field or order falls back to time, descending', async () => {
    const { history } = await labelledHistory()
    const fallback = await history.searchItems({ sortField: 'chars; DROP TABLE tags', sortOrder: 'ASC --', pageSize: 50 })
    const byTime = await history.searchItems({ sortField: 'time', sortOrder: 'desc', pageSize: 50 })
    expect(fallback.items.map((item) => item.id)).toEqual(byTime.items.map((item) => item.id))
    expect(byTime.items.map((item) => item.copy_time)).toEqual([14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1])
  })

  test('sorting by length puts NULL lengths first ascending and last descending', async () => {
    const { history } = await labelledHistory()
    const types = async (sortOrder: string) =>
      (await history.searchItems({ sortField: 'length', sortOrder, pageSize: 50 })).items.map((item) => item.type)
    expect((await types('asc')).slice(0, 2)).toEqual(['image', 'file'])
    expect((await types('desc')).slice(-2)).toEqual(['image', 'file'])
  })
})

describe('searchItems tags, continuation and errors', () => {
  test('an item with three tags has all three; under a tag filter only that tag', async () => {
    const { db, history } = await freshHistory()
    const item = insertItem(db, { content: 'tagged', copy_time: 1 })
    insertItem(db, { content: 'plain', copy_time: 2 })
    const tags = ['a', 'b', 'c'].map((name, i) => insertTag(db, name, 10 + i))
    for (const tag of tags) bindTag(db, item, tag)

    const all = await history.searchItems({ pageSize: 10 })
    expect(all.items.map((row) => row.tags!.map((tag) => tag.name).sort())).toEqual([[], ['a', 'b', 'c']])
    expect(all.items[0].tags_json).toBeNull()
    expect(all.items[1].tags![0]).toEqual({ id: tags[0], name: 'a', color: '#123456', created_at: 10 })

    const filtered = await history.searchItems({ tagId: tags[1], pageSize: 10 })
    expect(filtered.total).toBe(1)
    expect(filtered.items[0].tags).toEqual([{ id: tags[1], name: 'b', color: '#123456', created_at: 11 }])
    expect((await history.getItem(item))!.tags).toHaveLength(3)
  })

  test('tags written by another program as BLOBs hide no row, and every readable tag shows', async () => {
    const { db, history } = await freshHistory()
    const tagged = insertItem(db, { content: 'tagged', copy_time: 2 })
    const plain = insertItem(db, { content: 'plain', copy_time: 1 })
    const blobTag = (name: Buffer, color: Buffer | string, createdAt: number | Buffer) =>
      Number(db.prepare('INSERT INTO tags (name, color, created_at) VALUES (?, ?, ?)').run(name, color, createdAt).lastInsertRowid)
    const tags = {
      blobName: blobTag(Buffer.from('Work'), '#111111', 10),
      blobColour: insertTag(db, 'Home', 11),
      badBytes: blobTag(Buffer.from([0x41, 0xff, 0x42]), Buffer.from('#222222'), 12),
      blobTime: blobTag(Buffer.from('Later'), '#333333', Buffer.from('13')),
      plain: insertTag(db, 'plain', 14, '#444444'),
    }
    db.prepare('UPDATE tags SET color = ? WHERE id = ?').run(Buffer.from('red'), tags.blobColour)
    for (const tag of Object.values(tags)) bindTag(db, tagged, tag)

    const page = await history.searchItems({ pageSize: 10 })
    expect(page.total).toBe(2)
    expect(page.items.map((row) => row.id)).toEqual([tagged, plain])
    const expected = [
      { id: tags.blobName, name: 'Work', color: '#111111', created_at: 10 },
      { id: tags.blobColour, name: 'Home', color: 'red', created_at: 11 },
      { id: tags.badBytes, name: 'A\uFFFDB', color: '#222222', created_at: 12 },
      { id: tags.plain, name: 'plain', color: '#444444', created_at: 14 },
    ]
    const byId = (list: { id: number }[] | undefined) => [...(list ?? [])].sort((a, b) => a.id - b.id)
    expect(byId(page.items[0].tags)).toEqual(expected)
    expect(byId((await history.getItem(tagged))!.tags)).toEqual(expected)
    const filtered = await history.searchItems({ tagId: tags.blobName, pageSize: 10 })
    expect(filtered.items.map((row) => row.tags)).toEqual([[expected[0]]])
    expect(messages('error')).toEqual([])
  })

  test('rows sharing a copy time across a page boundary both appear, greater id first', async () => {
    const { db, history } = await freshHistory()
    const [first, second, third] = [5, 5, 4].map((copy_time) => insertItem(db, { content: 'x', copy_time }))
    const one = await history.searchItems({ pageSize: 1 })
    const two = await history.searchItems({ pageSize: 1, lastItemId: one.items[0].id })
    const three = await history.searchItems({ pageSize: 1, lastItemId: two.items[0].id })
    expect([one, two, three].map((page) => page.items.map((item) => item.id))).toEqual([[second], [first], [third]])
  })

  test('when the last shown row is gone, the next page is empty', async () => {
    const { db, history } = await freshHistory()
    for (const copy_time of [1, 2, 3]) insertItem(db, { content: 'x', copy_time })
    const page = await history.searchItems({ pageSize: 2 })
    expect(await history.deleteClipboardItem(page.items[1].id)).toBe(true)
    expect(await history.searchItems({ pageSize: 2, lastItemId: page.items[1].id })).toEqual({ total: 2, items: [] })
  })

  test('a first page short of its size is the whole answer: no count follows it', async () => {
    const { db, history, transport } = await freshHistory()
    for (const copy_time of [1, 2, 3]) insertItem(db, { content: `row ${copy_time}`, copy_time })
    const counts = () => transport.calls.filter((call) => /COUNT\(\*\) AS total/.test(String(call.args?.query))).length
    const before = counts()
    expect(await history.searchItems({ content: 'nothing like it', pageSize: 10 })).toEqual({ total: 0, items: [] })
    expect((await history.searchItems({ content: 'row', pageSize: 10 })).total).toBe(3)
    expect(counts()).toBe(before)
    expect((await history.searchItems({ pageSize: 2 })).total).toBe(3)
    expect(counts()).toBe(before + 1)
  })

  test('a full first page read from the few rows the index found carries the total: no count follows it', async () => {
    const { db, history, transport } = await freshHistory()
    for (const copy_time of [1, 2, 3]) insertItem(db, { content: `row ${copy_time}`, copy_time })
    insertItem(db, { content: 'other', copy_time: 4 })
    const counts = () => transport.calls.filter((call) => /COUNT\(\*\) AS total/.test(String(call.args?.query))).length
    const before = counts()
    const page = await history.searchItems({ content: 'row', pageSize: 2 })
    expect(page.total).toBe(3)
    expect(page.items.map((item) => item.content)).toEqual(['row 3', 'row 2'])
    expect(page.items.every((item) => !('found_total' in item))).toBe(true)
    expect(counts()).toBe(before)
    expect((await history.searchItems({ content: 'row', pageSize: 2, lastItemId: page.items[1].id })).total).toBe(3)
    expect(counts()).toBe(before + 1)
  })

  test.each([
    ['a later page', (last: number) => ({ lastItemId: last })],
    ['a page before the first shown', (last: number) => ({ firstItemId: last })],
    ['a first page', () => ({})],
  ])('%s whose caller wants only its rows runs no count, with or without a type filter', async (_name, from) => {
    const { db, history, transport } = await freshHistory()
    const ids = [1, 2, 3, 4, 5, 6].map((copy_time) => insertItem(db, { content: `row ${copy_time}`, copy_time }))
    const counts = () => transport.calls.filter((call) => /COUNT\(\*\)/.test(String(call.args?.query))).length
    for (const filter of [{}, { selectTypes: ['text'] }]) {
      const before = counts()
      let rows: unknown[] | undefined
      await history.searchItems({ ...filter, pageSize: 2, ...from(ids[3]) }, {}, () => rows === undefined, (items) => (rows = items))
      expect(rows).toHaveLength(2)
      expect(counts()).toBe(before)
    }
  })

  test('a failed query answers an empty page and is logged', async () => {
    const { db, history, transport } = await freshHistory()
    insertItem(db, { content: 'x', copy_time: 1 })
    transport.on('plugin:sql|select', () => {
      throw 'database is locked'
    })
    expect(await history.searchItems({ pageSize: 10 })).toEqual({ total: 0, items: [] })
    expect(messages('error')).toEqual(['[数据库进程] 获取剪贴板条目失败:database is locked'])
  })

  test('a count that fails after the page was handed on keeps the page, its total unknown', async () => {
    const { db, history, transport } = await freshHistory()
    for (const copy_time of [1, 2, 3]) insertItem(db, { content: 'x', copy_time })
    const { select } = sqlHandlers(db)
    transport.on('plugin:sql|select', (args) => {
      if (/COUNT\(\*\) AS total/.test(String(args.query))) throw 'database is locked'
      return select(args)
    })
    let handed: unknown[] = []
    const page = await history.searchItems({ pageSize: 2 }, {}, () => true, (items) => (handed = items))
    expect(page).toEqual({ total: undefined, items: handed })
    expect(handed).toHaveLength(2)
    expect(messages('error')).toEqual(['[数据库进程] 获取剪贴板条目失败:database is locked'])
  })

  test('a tag text that does not parse gives no tags and is logged with the row id', async () => {
    const { db, history, transport } = await freshHistory()
    const id = insertItem(db, { content: 'x', copy_time: 1 })
    const { select } = sqlHandlers(db)
    transport.on('plugin:sql|select', (args) => {
      const rows = select(args) as Record<string, unknown>[]
      return rows.map((row) => ('tags_json' in row ? { ...row, tags_json: '[{"id":' } : row))
    })
    const page = await history.searchItems({ pageSize: 10 })
    expect(page.items).toMatchObject([{ id, tags: [] }])
    expect(messages('error')).toHaveLength(1)
    expect(messages('error')[0]).toMatch(new RegExp(`^\\[数据库进程\\] 解析标签JSON失败，itemId:${id}:\\S`))
    expect(itemIds(db)).toEqual([id])
  })
})
