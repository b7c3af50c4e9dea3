import { beforeAll, describe, expect, test, vi } from 'vitest'
import type { ClipboardDB } from '@/services/database/ClipboardDB'
import type { ClipboardItemRecord, SearchFilter } from '@/services/database/records'
import { bindTag, freshHistory, insertItem, insertTag, type SqliteDatabase } from '../../support/historyHarness'
import { referenceSearch } from '../../support/referenceSearch'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

// A history made to stress the page boundaries: few distinct copy times (many ties), rows of older
// versions (copy order 0) among copies whose order goes against their times (a clock moved) and
// shares a place now and then, rows on top (some put on top in the same millisecond), NULL lengths
// (file and image rows), and texts with LIKE's special characters.
function seed(db: SqliteDatabase): void {
  let state = 20240331
  const random = () => (state = (state * 1103515245 + 12345) % 2 ** 31) / 2 ** 31
  const pick = <T>(list: T[]): T => list[Math.floor(random() * list.length)]
  const texts = ['abc', 'ABC', 'xabcx', '50%', '500', '5_0', 'a\\b', 'é', 'É', 'hello world', '', 'line\nbreak']
  const tags = ['work', 'home', 'code', 'misc'].map((name, i) => insertTag(db, name, 100 + i))
  for (let i = 0; i < 90; i++) {
    const type = pick(['text', 'text', 'code', 'link', 'file', 'image'])
    const copy_time = 1000 + Math.floor(random() * 25) * 1000
    const top_time = i % 9 === 5 ? 90_000 + (i % 4) * 7 : null
    const copy_order = i % 3 === 0 ? 0 : Math.floor(random() * 40)
    const id =
      type === 'file'
        ? insertItem(db, { type, copy_time, copy_order, top_time, file_path: JSON.stringify([`/home/u/${pick(texts)}-${i}.txt`, '/home/u/b\\c']) })
        : type === 'image'
          ? insertItem(db, { type, copy_time, copy_order, top_time, file_path: `/data/images/Vellumine_${i}.jpg` })
          : insertItem(db, {
              type,
              copy_time,
              copy_order,
              top_time,
              content: pick(texts) + (random() < 0.5 ? ` ${i}` : ''),
              link_title: type === 'link' ? `title ${i}` : null,
            })
    for (const tag of tags) if (random() < 0.3) bindTag(db, id, tag)
  }
}

const FILTERS: [string, SearchFilter][] = [
  ['no filter', {}],
  ['tag', { tagId: 2 }],
  ['types', { selectTypes: ['text', 'code'] }],
  ['minimum length 0', { minLength: 0 }],
  ['length range', { minLength: 3, maxLength: 6 }],
  ['dates', { startDate: 5000, endDate: 20000 }],
  ['content', { content: 'abc' }],
  ['exact content', { content: 'abc', exactMatch: true }],
  ['content with LIKE characters', { content: '5_' }],
  ['excluded text', { excludeText: 'abc' }],
  ['file paths', { content: 'home/u' }],
  ['everything at once', { tagId: 1, selectTypes: ['text', 'file', 'image'], excludeText: 'É', startDate: 2000 }],
]

const SORTS: [string, SearchFilter][] = [
  ['time desc', { sortField: 'time', sortOrder: 'desc' }],
  ['time asc', { sortField: 'time', sortOrder: 'asc' }],
  ['length desc', { sortField: 'length', sortOrder: 'desc' }],
  ['length asc', { sortField: 'length', sortOrder: 'asc' }],
]

const CASES = FILTERS.flatMap(([name, filter]) => SORTS.map(([order, sort]) => [`${name}, ${order}`, { ...filter, ...sort }] as const))

/** A row for comparison: tags in id order, since neither statement fixes the aggregate's order. */
function comparable(row: object) {
  const { tags: _tags, tags_json, ...columns } = row as ClipboardItemRecord & Record<string, unknown>
  const tags = tags_json == null ? null : (JSON.parse(tags_json) as { id: number }[]).sort((a, b) => a.id - b.id)
  return { ...columns, tags }
}

let db: SqliteDatabase
let history: ClipboardDB

beforeAll(async () => {
  ;({ db, history } = await freshHistory())
  seed(db)
})

describe('searchItems paging', () => {
  test.each(CASES)('%s: every page equals the plain statements, and the pages list every row once', async (_name, filter) => {
    const everything = referenceSearch(db, { ...filter, pageSize: -1 })
    const seen: number[] = []
    let lastItemId: number | undefined
    for (let pageNumber = 0; pageNumber < 100; pageNumber++) {
      const query = { ...filter, pageSize: 7, lastItemId }
      const page = await history.searchItems(query)
      const expected = referenceSearch(db, query)
      expect(page.total).toBe(everything.total)
      expect(page.items.map(comparable)).toEqual(expected.rows.map(comparable))
      for (const item of page.items) {
        expect(item.tags).toEqual(item.tags_json ? JSON.parse(item.tags_json) : [])
      }
      if (page.items.length === 0) break
      seen.push(...page.items.map((item) => item.id))
      lastItemId = page.items.at(-1)!.id
    }
    expect(seen).toEqual(everything.rows.map((row) => row.id))
    expect(new Set(seen).size).toBe(everything.total)
  })

  test.each(CASES)('%s: the pages before a row, read back from the last, list every row once, in order', async (_name, filter) => {
    const everything = referenceSearch(db, { ...filter, pageSize: -1 }).rows.map((row) => Number(row.id))
    if (everything.length === 0) return
    const seen: number[] = [everything[everything.length - 1]]
    for (let pageNumber = 0; pageNumber < 100; pageNumber++) {
      const page = await history.searchItems({ ...filter, pageSize: 7, lastItemId: 12345, firstItemId: seen[0] })
      if (page.items.length === 0) break
      for (const item of page.items) expect(item.tags).toEqual(item.tags_json ? JSON.parse(item.tags_json) : [])
      seen.unshift(...page.items.map((item) => item.id))
    }
    expect(seen).toEqual(everything)
  })

  test('the fixture exercises what the pages must survive', () => {
    const all = referenceSearch(db, { pageSize: -1 }).rows
    const times = all.map((row) => row.copy_time)
    expect(new Set(times).size).toBeLessThan(times.length / 2)
    const ordered = all.filter((row) => row.copy_order !== 0)
    expect(ordered.length).toBeGreaterThan(30)
    expect(all.length - ordered.length).toBeGreaterThan(20)
    expect(new Set(ordered.map((row) => row.copy_order)).size).toBeLessThan(ordered.length)
    const topTimes = all.map((row) => row.top_time).filter((time) => time !== null)
    expect(topTimes.length).toBeGreaterThan(3)
    expect(new Set(topTimes).size).toBeLessThan(topTimes.length)
    expect(all.filter((row) => row.chars === null).length).toBeGreaterThan(5)
    expect(all.filter((row) => row.tags_json !== null).length).toBeGreaterThan(20)
    expect(referenceSearch(db, { tagId: 2, pageSize: -1 }).total).toBeGreaterThan(10)
  })
})
