import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest'
import { STATEMENT_GIVEN_UP } from '@/host/sql'
import type { ClipboardDB } from '@/services/database/ClipboardDB'
import type { SearchFilter } from '@/services/database/records'
import { CREATE_TABLES } from '@/services/database/schema'
import { buildSearchIndexStep, CHUNKS, HEAD_CHARS, SHORT_RUNS } from '@/services/database/searchIndex'
import { candidateCountStatement, FEW_MATCHES } from '@/services/database/searchStatements'
import { bindTag, freshHistory, insertItem, insertTag, type FakeTransport, type SqliteDatabase } from '../../support/historyHarness'
import { referenceSearch } from '../../support/referenceSearch'
import { expectIndexAgreesWithRows } from '../../support/searchIndexCheck'
import { allPages, ids } from '../../support/searchPages'
import { seededRandom } from '../../support/seededRandom'
import { eventually } from '../../support/eventually'
import { clearLog, messages } from '../../support/logSpy'
import { openSqlite } from '../../support/sqliteTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))
// A history small enough for a test holds words on both sides of the bound where a page is read from
// the index's rows rather than by walking the order, and is counted in many parts.
vi.mock('@/services/database/searchStatements', async (original) => ({
  ...(await original<object>()),
  FEW_MATCHES: 500,
  COUNT_PART: { first: 512, least: 256, most: 2048, aimMs: 25, candidates: 64 },
}))

// Texts built from words that tell an index from LIKE apart: ASCII letters in other cases, letters
// beyond ASCII in other cases, what the Kelvin sign and the long s fold to, LIKE's own characters,
// Chinese, quotes, and a character the index reads as U+FFFD.
const WORDS = [
  'data', 'Data', 'DATA', 'update', 'the', 'meeting', 'café', 'CAFÉ', 'Café', '数据库', '数据', '剪贴板', '50%', '500', '5_0',
  'user_id', 'userXid', '\u212Aey', 'key', 'KEY', '\u017Fecret', 'secret', 'Straße', 'say "hi"', 'x\uFFFEy', 'x\uFFFDy', 'a\\b',
]
const RARE = 'quokka'
// Only past the head of a long row, and across where its head ends.
const BEYOND_HEAD = 'wallaby'
const ACROSS_HEAD = 'bandicoot'
const LONG_ROW = `${'the meeting '.repeat(HEAD_CHARS / 12)}${BEYOND_HEAD} ${'note '.repeat(40)}`
const ACROSS_ROW = `${'x'.repeat(HEAD_CHARS - 4)}${ACROSS_HEAD} and more`
// Texts the index finds little to narrow by: repetitive ones, NULs, one run of a character.
const SPECIAL_ROWS = [
  LONG_ROW,
  ACROSS_ROW,
  `${' '.repeat(64)}return code`,
  `${'-'.repeat(80)}\nsection`,
  `${'='.repeat(12)} title ${'='.repeat(12)}`,
  'Ab%_'.repeat(100),
  `data\u0000${RARE} after a NUL`,
  `${RARE} da\u0000ta`,
  'x\u0000y',
]

function seed(db: SqliteDatabase, rows: number, firstTime = 0): void {
  const random = seededRandom(99)
  const pick = <T>(list: T[]): T => list[Math.floor(random() * list.length)]
  const tag = insertTag(db, `tag ${firstTime}`, firstTime + 1)
  db.transaction(() => {
    for (let i = 0; i < rows; i++) {
      const copy_time = firstTime + i * 10 + Math.floor(random() * 5)
      const kind = random()
      const words = Array.from({ length: 1 + Math.floor(random() * 12) }, () => pick(WORDS))
      if (i % 397 === 0) words.splice(1, 0, RARE)
      const text = words.join(random() < 0.5 ? ' ' : '')
      const top_time = i % 211 === 0 ? copy_time : null
      let id: number
      if (kind < 0.08) id = insertItem(db, { type: 'file', copy_time, top_time, file_path: JSON.stringify([`/home/u/${text}.txt`]) })
      else if (kind < 0.12) id = insertItem(db, { type: 'image', copy_time, file_path: `/data/images/Vellumine_${i}.jpg` })
      else id = insertItem(db, { type: kind < 0.2 ? 'link' : kind < 0.3 ? 'code' : 'text', copy_time, top_time, content: text })
      if (random() < 0.1) bindTag(db, id, tag)
    }
    for (const [i, content] of SPECIAL_ROWS.entries()) insertItem(db, { content, copy_time: firstTime + i * 97 + 3 })
  })()
}

const TEXTS: [string, string][] = [
  ['one character', 'a'],
  ['two characters', 'da'],
  ['three characters', 'dat'],
  ['a common word', 'data'],
  ['a common word in capitals', 'DATA'],
  ['a rare word', RARE],
  ['spaces inside', 'a da'],
  ['Chinese, three characters', '数据库'],
  ['Chinese, two characters', '数据'],
  ['a percent sign', '50%'],
  ['an underscore', '5_0'],
  ['an underscore after letters', 'r_id'],
  ['a backslash', 'a\\b'],
  ['what the Kelvin sign folds to', 'key'],
  ['what the long s folds to', 'secret'],
  ['letters beyond ASCII with case', 'café'],
  ['letters beyond ASCII in capitals', 'CAFÉ'],
  ['quotes', 'say "hi"'],
  ['the replacement character', 'x\uFFFDy'],
  ['nothing holds it', 'zebra crossing'],
  ['a word past the head of a long row', BEYOND_HEAD],
  ['a word across the end of a head', ACROSS_HEAD],
  ['a pasted text longer than a head', LONG_ROW.slice(100)],
  ['thirty dashes', '-'.repeat(30)],
  ['twelve equals signs', '='.repeat(12)],
  ['blanks before a word', `${' '.repeat(64)}return`],
  ['a repetitive text', 'Ab%_'.repeat(30)],
  ['a NUL', `data\u0000${RARE}`],
  ['a NUL after two characters', 'da\u0000ta'],
  ['a NUL first', '\u0000y'],
]

const FILTERS: [string, (text: string) => SearchFilter][] = [
  ['contains', (text) => ({ content: text })],
  ['exact match', (text) => ({ content: text, exactMatch: true })],
  ['excluded', (text) => ({ excludeText: text })],
  [
    'with the advanced fields',
    (text) => ({ content: text, selectTypes: ['text', 'code', 'file'], minLength: 3, maxLength: 60, startDate: 5_000, sortField: 'length', sortOrder: 'asc' }),
  ],
  ['excluded, oldest first, in a tag', (text) => ({ content: 'e', excludeText: text, tagId: 1, sortOrder: 'asc' })],
]

const CASES = TEXTS.flatMap(([name, text]) => FILTERS.map(([kind, filter]) => [`${kind}: ${name}`, filter(text)] as const))

describe('searching a large history through its index', () => {
  let db: SqliteDatabase
  let history: ClipboardDB
  let transport: FakeTransport

  beforeAll(async () => {
    ;({ db, history, transport } = await freshHistory())
    seed(db, 6_000)
  })

  test('the fixture has words that match many rows and few', () => {
    expect(referenceSearch(db, { content: 'data', pageSize: -1 }).total).toBeGreaterThan(2_500)
    expect(referenceSearch(db, { content: RARE, pageSize: -1 }).total).toBeLessThan(30)
  })

  test('a count in parts adds up to the total, and stops once a newer search is wanted', async () => {
    const countsSince = (from: number) => transport.calls.slice(from).filter((call) => /COUNT\(\*\) AS total/.test(String(call.args?.query))).length
    let from = transport.calls.length
    const whole = await history.searchItems({ content: 'a', pageSize: 10 })
    expect(whole.total).toBe(referenceSearch(db, { content: 'a', pageSize: -1 }).total)
    expect(countsSince(from)).toBeGreaterThan(3)
    from = transport.calls.length
    const stopped = await history.searchItems({ content: 'a', pageSize: 10 }, {}, () => countsSince(from) < 2)
    expect(stopped).toEqual({ total: 0, items: [] })
    expect(countsSince(from)).toBe(2)
  })

  test.each(CASES)('%s: the rows, their order and the total are those of the plain query', async (_name, filter) => {
    const expected = referenceSearch(db, { ...filter, pageSize: -1 })
    const { total, seen } = await allPages(history, filter)
    expect(total).toBe(expected.total)
    expect(seen).toEqual(ids(expected.rows))
  })
})

describe('the runs of a longer text looked up', () => {
  let db: SqliteDatabase

  // Four words, each in half of 600 rows that hold two of them apart; the runs across the words of
  // "alpha omega sigma delta" in 400 rows more; that text whole in 5, and "alpha kappa omega" in 3.
  beforeAll(async () => {
    ;({ db } = await freshHistory())
    const words = ['alpha', 'omega', 'sigma', 'delta']
    const pairs = words.flatMap((a, i) => words.slice(i + 1).map((b) => `${a} zz ${b}`))
    db.transaction(() => {
      let time = 0
      for (let i = 0; i < 600; i++) insertItem(db, { content: `${pairs[i % pairs.length]} ${i}`, copy_time: time++ })
      for (let i = 0; i < 400; i++) insertItem(db, { content: `xha omxga simxma dex ${i}`, copy_time: time++ })
      for (let i = 0; i < 5; i++) insertItem(db, { content: `alpha omega sigma delta ${i}`, copy_time: time++ })
      for (let i = 0; i < 3; i++) insertItem(db, { content: `alpha kappa omega ${i}`, copy_time: time++ })
    })()
  })

  const quoted = (run: string) => `"${run.replace(/"/g, '""')}"`
  const matching = (runs: string[]) =>
    (db.prepare(`SELECT count(*) AS n FROM ${SHORT_RUNS} WHERE ${SHORT_RUNS} MATCH ?`).get(runs.map(quoted).join(' AND ')) as { n: number }).n

  test.each([
    ['the rarest four find many rows that the rarest eight do not', 'alpha omega sigma delta', 8],
    ['the rarest four find as few rows as more would', 'alpha kappa omega', 4],
  ])('%s: as many are looked up, the rarest', (_name, text, expected) => {
    const chars = [...text]
    const runs = [...new Set(chars.slice(2).map((_, i) => chars.slice(i, i + 3).join('')))]
    const statement = candidateCountStatement({ content: text }, FEW_MATCHES)!
    const values = Object.fromEntries(statement.values.map((value, i) => [String(i + 1), value]))
    const { q } = db.prepare(statement.sql).get(values) as { q: string }
    const picked = q.split(' AND ').map((run) => run.slice(1, -1))
    expect(picked).toHaveLength(expected)
    const leftOut = runs.filter((run) => !picked.includes(run))
    for (const run of picked) expect(leftOut.filter((other) => matching([other]) < matching([run]))).toEqual([])
    expect(matching(picked)).toBe(matching(runs))
  })
})

describe('a text whose runs many rows hold, few of them the text', () => {
  let db: SqliteDatabase
  let history: ClipboardDB
  let transport: FakeTransport

  // 6,000 rows: 600 hold every run of "north south" (and "north sea"), the oldest two of them the
  // text itself; the rest hold none of its runs.
  beforeAll(async () => {
    ;({ db, history, transport } = await freshHistory())
    db.transaction(() => {
      for (let i = 0; i < 6_000; i++) {
        const content = i % 10 ? `filler ${i}` : i < 20 ? `the north south line ${i}` : `north sea and the south ${i}`
        insertItem(db, { content, copy_time: i * 10, top_time: i === 4_000 ? i * 10 : null })
      }
    })()
  })

  const pageQueries = (from: number) => transport.calls.slice(from).filter((call) => /^SELECT p\.\*/.test(String(call.args?.query)))

  test.each([
    ['the text, which few of them hold: the page is read from them', 'north south', false],
    ['a text all of them hold: the page walks the order', 'north sea', true],
  ])('%s', async (_name, content, walks) => {
    for (const filter of [{ content, pageSize: 10 }, { content, pageSize: 10, sortOrder: 'asc' as const }, { content, pageSize: 1 }]) {
      const from = transport.calls.length
      const expected = referenceSearch(db, { ...filter, pageSize: -1 })
      const { total, seen } = await allPages(history, filter)
      expect(total).toBe(expected.total)
      expect(seen).toEqual(ids(expected.rows))
      const pages = pageQueries(from)
      expect(pages.length).toBeGreaterThan(0)
      expect(pages.every((call) => String(call.args?.query).includes('INDEXED BY') === walks)).toBe(true)
    }
  })
})

describe('a count in parts while the rows change', () => {
  const holding = (text: string) => `%${text.replace(/[\\%_]/g, (c) => '\\' + c)}%`
  const firstHolding = (db: SqliteDatabase, text: string) =>
    (db.prepare("SELECT min(id) AS id FROM clipboard_items WHERE content LIKE ? ESCAPE '\\'").get(holding(text)) as { id: number }).id
  const CHANGES: [string, (db: SqliteDatabase, text: string) => void][] = [
    ['a row holding the text added', (db, text) => void insertItem(db, { content: `added ${text}`, copy_time: 10_000_000 })],
    ['a row holding it deleted', (db, text) => void db.prepare('DELETE FROM clipboard_items WHERE id = ?').run(firstHolding(db, text))],
    ['a row rewritten not to hold it', (db, text) => void db.prepare("UPDATE clipboard_items SET content = 'rewritten' WHERE id = ?").run(firstHolding(db, text))],
    [
      'a row added and another deleted',
      (db, text) => {
        insertItem(db, { content: `added ${text}`, copy_time: 10_000_000 })
        db.prepare('DELETE FROM clipboard_items WHERE id = ?').run(firstHolding(db, text))
      },
    ],
  ]
  // Counted in the index but for the long rows, on the rows the index finds, and on every row.
  const TEXTS: [string, string][] = [
    ['a word', 'data'],
    ['letters beyond ASCII', 'café'],
    ['one character', 'a'],
  ]
  const cases = CHANGES.flatMap(([change, make]) => TEXTS.map(([kind, text]) => [change, kind, make, text] as const))
  const isCountPart = (query: unknown) => /^SELECT COUNT\(\*\) AS total\b[\s\S]* FROM clipboard_items ci WHERE \(ci\.id >= /.test(String(query))

  test.each(cases)('%s while %s is counted: the total is that of the rows when it ends', async (_change, _kind, make, text) => {
    const { db, history, transport } = await freshHistory()
    seed(db, 3_000)
    const select = transport.handler('plugin:sql|select')
    let parts = 0
    transport.on('plugin:sql|select', (args) => {
      const answer = select(args)
      if (isCountPart(args.query) && ++parts === 2) make(db, text)
      return answer
    })
    const { total } = await history.searchItems({ content: text, pageSize: 10 })
    expect(parts).toBeGreaterThan(3)
    expect(total).toBe(referenceSearch(db, { content: text, pageSize: -1 }).total)
  })

  test.each(TEXTS)('a row holding %s added after its page was handed on, before its count: the total counts it', async (_kind, text) => {
    const { db, history, transport } = await freshHistory()
    seed(db, 3_000)
    let parts = 0
    const select = transport.handler('plugin:sql|select')
    transport.on('plugin:sql|select', (args) => {
      if (isCountPart(args.query)) parts++
      return select(args)
    })
    const { total } = await history.searchItems({ content: text, pageSize: 10 }, {}, () => true, () => {
      insertItem(db, { content: `added ${text}`, copy_time: 10_000_000 })
    })
    expect(parts).toBeGreaterThan(1)
    expect(total).toBe(referenceSearch(db, { content: text, pageSize: -1 }).total)
  })

  test.each(TEXTS)('every statement of a search of %s, its count in parts too, is one a newer search can give up', async (_kind, text) => {
    const { db, history, transport } = await freshHistory()
    seed(db, 3_000)
    await history.searchItems({ content: 'warm up', pageSize: 10 })
    const from = transport.calls.length
    const { total } = await history.searchItems({ content: text, pageSize: 10 })
    const selects = transport.calls.slice(from).filter((call) => call.cmd === 'plugin:sql|select')
    expect(total).toBe(referenceSearch(db, { content: text, pageSize: -1 }).total)
    expect(selects.filter((call) => isCountPart(call.args.query)).length).toBeGreaterThan(1)
    expect(selects.filter((call) => call.args.giveUpKey === undefined).map((call) => call.args.query)).toEqual([])
    expect(new Set(selects.map((call) => call.args.giveUpKey)).size).toBe(1)
  })

  test('a search given up while it counts in parts answers nothing, logs nothing, and the newer search its rows', async () => {
    const { db, history, transport } = await freshHistory()
    seed(db, 3_000)
    clearLog()
    const select = transport.handler('plugin:sql|select')
    const giveUp = transport.handler('give_up_statements')
    // As the host runs it: the first search's second count part goes on until its key is given up.
    let parts = 0
    let heldKey: unknown
    let stop = () => {}
    transport.on('plugin:sql|select', (args) => {
      if (heldKey !== undefined || !isCountPart(args.query) || ++parts < 2) return select(args)
      heldKey = args.giveUpKey
      return new Promise((_resolve, reject) => (stop = () => reject(STATEMENT_GIVEN_UP)))
    })
    transport.on('give_up_statements', (args) => {
      if (args.key === heldKey) stop()
      return giveUp(args)
    })
    let wanted = true
    const first = history.searchItems({ content: 'data', pageSize: 10 }, {}, () => wanted)
    await eventually(() => expect(heldKey).toBeDefined())
    wanted = false
    const second = await history.searchItems({ content: 'café', pageSize: 10 })
    expect(await first).toEqual({ total: 0, items: [] })
    expect(second.total).toBe(referenceSearch(db, { content: 'café', pageSize: -1 }).total)
    expect(transport.calls.filter((call) => call.cmd === 'give_up_statements').map((call) => call.args.key)).toEqual([heldKey])
    expect(messages('error')).toEqual([])
  })

  test('a count whose rows change after every part still ends', async () => {
    const { db, history, transport } = await freshHistory()
    seed(db, 3_000)
    const select = transport.handler('plugin:sql|select')
    transport.on('plugin:sql|select', (args) => {
      const answer = select(args)
      if (isCountPart(args.query)) insertItem(db, { content: 'added data', copy_time: 10_000_000 })
      return answer
    })
    const { total } = await history.searchItems({ content: 'data', pageSize: 10 })
    expect(total).toBeGreaterThan(0)
  })
})

// The indexes earlier versions made (the end-to-end tests open a history made with the first too):
// each by its SQL and the prefix of its names.
const fixture = (name: string) => readFileSync(resolve(__dirname, `../../../../tests/e2e/fixtures/${name}`), 'utf8')
const EARLIER_INDEXES: [string, string, string][] = [
  ['every text whole', fixture('previous-search-index.sql'), 'clipboard_search'],
  ['the first characters of each text', fixture('head-search-index.sql'), 'clipboard_heads'],
]

describe('an older history', () => {
  let folder: string
  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), 'vellumine-index-'))
  })
  afterAll(() => rmSync(folder, { recursive: true, force: true }))

  /** A history file made before the index was, with ROWS rows. */
  function olderHistory(name: string, rows: number): string {
    const file = join(folder, name)
    const db = openSqlite(file)
    for (const statement of CREATE_TABLES) db.exec(statement)
    seed(db, rows)
    db.close()
    return file
  }

  const indexAgreesWithRows = expectIndexAgreesWithRows

  test('is indexed in steps while it changes, and searches answer the same before, during and after', async () => {
    const { db, history } = await freshHistory({ file: olderHistory('changing.db', 2_000) })
    const filters: SearchFilter[] = [{ content: 'data' }, { content: RARE }, { excludeText: 'café' }, { content: '数据库', exactMatch: false }]
    const sameAsPlain = async () => {
      for (const filter of filters) {
        const expected = referenceSearch(db, { ...filter, pageSize: -1 })
        expect(await allPages(history, filter)).toEqual({ total: expected.total, seen: ids(expected.rows) })
      }
    }
    await sameAsPlain()
    const { default: Database } = await import('@/host/sql')
    const conn = await Database.load('sqlite:clipboard.db')
    let steps = 0
    // Rows change on both sides of where the build has come to: deleted, edited, and new ones.
    for (let built = false; !built; steps++) {
      built = await buildSearchIndexStep(conn, { headChars: 10_000, textChars: 10_000 })
      const edge = Number((db.prepare('SELECT indexed_to FROM clipboard_index_progress').get() as { indexed_to: number }).indexed_to)
      db.prepare('DELETE FROM clipboard_items WHERE id IN (?, ?)').run(edge, edge + 7)
      db.prepare("UPDATE clipboard_items SET content = content || ' data edited' WHERE id IN (?, ?) AND content IS NOT NULL").run(edge - 3, edge + 11)
      insertItem(db, { content: `new ${RARE} data ${steps}`, copy_time: 100_000 + steps })
      await sameAsPlain()
    }
    expect(steps).toBeGreaterThan(5)
    indexAgreesWithRows(db)
    await sameAsPlain()
  })

  // Names of the index's own: its triggers, its tables and those of FTS5 behind it.
  const namesOf = (db: SqliteDatabase, prefix: string) =>
    (db.prepare("SELECT name FROM sqlite_master WHERE name LIKE ? ESCAPE '\\'").all(`${prefix.replace(/_/g, '\\_')}%`) as { name: string }[]).map((row) => row.name)

  test.each(EARLIER_INDEXES)('indexed by an earlier version (%s): its index goes in steps, and the rows are indexed anew', async (_name, sql, prefix) => {
    const file = olderHistory(`earlier-${prefix}.db`, 2_000)
    const older = openSqlite(file)
    older.exec(sql)
    older.close()
    const { db, history } = await freshHistory({ file })
    const names = () => namesOf(db, prefix)
    // Its triggers and small tables go at once: rows change without it.
    expect(names().filter((name) => !name.startsWith(`${prefix}_retired`))).toEqual([])
    const { default: Database } = await import('@/host/sql')
    const conn = await Database.load('sqlite:clipboard.db')
    const blocks = () => (db.prepare(`SELECT COUNT(*) AS n FROM ${prefix}_retired_data WHERE rowid > 10`).get() as { n: number }).n
    let before = blocks()
    expect(before).toBeGreaterThan(0)
    let steps = 0
    for (let built = false; !built; steps++) {
      built = await buildSearchIndexStep(conn)
      if (names().includes(`${prefix}_retired_data`)) {
        expect(blocks()).toBeLessThan(before)
        before = blocks()
      }
    }
    expect(steps).toBeGreaterThan(1)
    expect(names()).toEqual([])
    indexAgreesWithRows(db)
    for (const filter of [{ content: 'data' }, { content: RARE }, { excludeText: 'café' }, { content: BEYOND_HEAD }]) {
      const expected = referenceSearch(db, { ...filter, pageSize: -1 })
      expect(await allPages(history, filter)).toEqual({ total: expected.total, seen: ids(expected.rows) })
    }
  })

  test.each(EARLIER_INDEXES)('an index an earlier version (%s) made again after this one was built goes at the next start, in steps', async (_name, sql, prefix) => {
    const file = olderHistory(`rerun-${prefix}.db`, 2_000)
    const first = await freshHistory({ file })
    await first.history.buildSearchIndex()
    // The earlier version ran meanwhile and made its index again, beside this one.
    first.db.exec(sql)
    first.db.close()
    const { db, history, transport } = await freshHistory({ file })
    expect(namesOf(db, prefix)).toContain(`${prefix}_retired_data`)
    const from = transport.calls.length
    await history.buildSearchIndex()
    expect(namesOf(db, prefix)).toEqual([])
    const steps = transport.calls.slice(from).filter((call) => new RegExp(`DELETE FROM ${prefix}_retired_data`).test(String(call.args?.query)))
    expect(steps.length).toBeGreaterThan(1)
    indexAgreesWithRows(db)
  })

  test('a clear empties the index with the rows, and the rows after it are found', async () => {
    const { db, history } = await freshHistory({ file: olderHistory('cleared.db', 500) })
    await history.buildSearchIndex()
    await history.clearAllItems()
    expect(db.prepare('SELECT COUNT(*) AS n FROM clipboard_items').get()).toEqual({ n: 0 })
    indexAgreesWithRows(db)
    insertItem(db, { content: `after the clear ${RARE}`, copy_time: 1 })
    expect(ids((await history.searchItems({ content: RARE, pageSize: 10 })).items)).toHaveLength(1)
    indexAgreesWithRows(db)
  })
})

describe('a copy of a text already stored', () => {
  const chinese = (chars: number) => Array.from({ length: chars }, (_, i) => String.fromCharCode(0x4e00 + ((i * 7919) % 20_000))).join('')
  test.each([
    ['two characters', 'ab'],
    ['longer than the head the index looks for', 'a long copied text '.repeat(20)],
    ['longer than the index holds of a text', `${'x'.repeat(HEAD_CHARS)} and its tail`],
    ['letters beyond ASCII', 'Héllo Wörld'],
    ['a NUL in its head', 'x\u0000y and more'],
    ['Chinese', '数据库和剪贴板'],
    ['a megabyte of Chinese', chinese(350_000)],
    ['64 blanks first', `${' '.repeat(64)}return value;`],
    ['thirty dashes', '-'.repeat(30)],
  ])('%s refreshes its one row; a text sharing its head or its size and head is a row of its own', async (_name, text) => {
    const { db, history } = await freshHistory()
    // Rows that share the text's head and size, which its key is made of, but not the text.
    const twin = text.slice(0, -1) + (text.endsWith('y') ? 'z' : 'y')
    for (let i = 0; i < 50; i++) insertItem(db, { content: `${text.slice(0, 20)}${i}`, copy_time: i })
    const first = await history.saveOrRefreshText(text, 'text', 100)
    const again = await history.saveOrRefreshText(text, 'text', 200)
    expect(again).toEqual({ id: first.id, refreshed: true })
    expect(db.prepare('SELECT id, copy_time FROM clipboard_items WHERE content = ?').all(text)).toEqual([{ id: first.id, copy_time: 200 }])
    expect(await history.getContentExist(text)).toBe(first.id)
    const longer = await history.saveOrRefreshText(`${text}!`, 'text', 300)
    expect(longer.refreshed).toBe(false)
    const sameKey = await history.saveOrRefreshText(twin, 'text', 400)
    expect(sameKey.refreshed).toBe(false)
    expect(await history.getContentExist(text)).toBe(first.id)
    expect(await history.getContentExist(text.toUpperCase() === text ? `${text}?` : text.toUpperCase())).toBeUndefined()
  })
})
