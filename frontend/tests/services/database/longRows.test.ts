import { beforeAll, describe, expect, test, vi } from 'vitest'
import type { ClipboardDB } from '@/services/database/ClipboardDB'
import type { SearchFilter } from '@/services/database/records'
import { CHUNK_OVERLAP, HEAD_CHARS, MOST_CHUNKED_BYTES } from '@/services/database/searchIndex'
import { freshHistory, insertItem, type SqliteDatabase } from '../../support/historyHarness'
import { referenceSearch } from '../../support/referenceSearch'
import { expectIndexAgreesWithRows } from '../../support/searchIndexCheck'
import { allPages, ids } from '../../support/searchPages'
import { seededRandom } from '../../support/seededRandom'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))
// A few hundred rows hold texts on both sides of the bounds where a page is read from the rows the
// index found, and are counted in several parts.
vi.mock('@/services/database/searchStatements', async (original) => ({
  ...(await original<object>()),
  FEW_MATCHES: 40,
  COUNT_PART: { first: 64, least: 32, most: 256, aimMs: 5, candidates: 16 },
}))

// A history whose rows are mostly past the index's head: texts of one to four chunks, words put where
// chunks begin and end, a NUL in some, a few too large to chunk, a long list of files; and short
// rows beside them.
const WORDS = ['the', 'data', 'Data', 'meeting', 'café', 'CAFÉ', '数据库', '剪贴板', '50%', '5_0', 'a\\b', 'user_id', 'key', '\u212Aey', 'say "hi"', '😀x😀', 'naïve']
const RARE = 'quokka'
// Where a text may be cut by the index: the end of the head, and both ends of each chunk's overlap.
const EDGES = [HEAD_CHARS, 2 * HEAD_CHARS - CHUNK_OVERLAP, 2 * HEAD_CHARS, 3 * HEAD_CHARS - CHUNK_OVERLAP]
const ACROSS = 'wombat-across-an-edge'
const random = seededRandom(7)
const pick = <T>(list: T[]): T => list[Math.floor(random() * list.length)]

// Letters at random, runs that no other row has, from one chunk into the next and longer than chunks
// overlap: the text lies in no one chunk, only its start does.
const SPANNED_AT = 2 * HEAD_CHARS - CHUNK_OVERLAP - 600
const SPANNED = Array.from({ length: CHUNK_OVERLAP + 1200 }, () => 'bcdfghjlmnpqrtvwxyz'[Math.floor(random() * 19)]).join('')

/** About LENGTH characters (code points) of words, RARE at one place in eight texts. */
function words(length: number): string {
  const parts: string[] = []
  for (let size = 0; size < length; ) {
    const word = random() < 0.01 ? RARE : pick(WORDS)
    parts.push(word)
    size += [...word].length + 1
  }
  return parts.join(' ')
}

/** TEXT with WORD put over code point AT, so that it runs across it. */
function across(text: string, at: number, word = ACROSS): string {
  const chars = [...text]
  const start = at - Math.floor(word.length / 2)
  return [...chars.slice(0, start), ...word, ...chars.slice(start + word.length)].join('')
}

function seed(db: SqliteDatabase): void {
  db.transaction(() => {
    for (let i = 0; i < 150; i++) {
      let text = words(HEAD_CHARS + 200 + Math.floor(random() * 3.2 * HEAD_CHARS))
      if (i % 5 === 0) text = across(text, EDGES[(i / 5) % EDGES.length])
      if (i % 37 === 0) text = `${text.slice(0, 12_000)}\u0000${RARE} after a NUL`
      insertItem(db, { content: text, copy_time: i * 10, type: i % 3 === 0 ? 'code' : 'text' })
    }
    for (let i = 0; i < 80; i++) insertItem(db, { content: words(20 + Math.floor(random() * 300)), copy_time: i * 10 + 5 })
    insertItem(db, { content: across(words(3 * HEAD_CHARS), SPANNED_AT + SPANNED.length / 2, SPANNED), copy_time: 11 })
    insertItem(db, { content: `short ${RARE} da\u0000ta`, copy_time: 3 })
    // Too large to chunk: tested whole whatever the index holds.
    insertItem(db, { content: `${words(MOST_CHUNKED_BYTES + 1000)} ${ACROSS} large`, copy_time: 7 })
    const paths = Array.from({ length: 900 }, (_, i) => `/home/u/Documents/${i % 97 === 0 ? RARE : 'report'}-${i}.txt`)
    insertItem(db, { type: 'file', file_path: JSON.stringify(paths), copy_time: 9 })
  })()
}

const longRow = (db: SqliteDatabase, n: number) =>
  (db.prepare(`SELECT content FROM clipboard_items WHERE length(content) > ${3 * HEAD_CHARS} ORDER BY id LIMIT 1 OFFSET ?`).get(n) as { content: string })
    .content

function texts(db: SqliteDatabase): [string, string][] {
  const long = longRow(db, 3)
  return [
    ['from one chunk into the next, longer than they overlap', SPANNED],
    ['a rare word', RARE],
    ['a rare word in capitals', 'QUOKKA'],
    ['a word across the edges of chunks', ACROSS],
    ['part of a word across an edge', ACROSS.slice(4, 15)],
    ['three characters, counted by the index', 'dat'],
    ['a word, counted by the index', 'data'],
    ['a word in capitals', 'DATA'],
    ['what the Kelvin sign folds to', 'key'],
    ['letters beyond ASCII with case', 'CAFÉ'],
    ['Chinese', '数据库'],
    ['characters beyond the first plane', '😀x😀'],
    ['a percent sign', '50%'],
    ['an underscore', '5_0'],
    ['a backslash', 'a\\b'],
    ['quotes', 'say "hi"'],
    ['a NUL', `da\u0000ta`],
    ['a NUL after a word', `${RARE}\u0000x`],
    ['a NUL first', '\u0000x'],
    ['longer than a chunk overlaps', long.slice(HEAD_CHARS - 500, HEAD_CHARS + 700)],
    ['longer than the head', long.slice(100, HEAD_CHARS + 900)],
    ['longer than the head, not held', `${long.slice(100, HEAD_CHARS + 900)}!`],
    ['two and a half heads', long.slice(50, Math.floor(2.5 * HEAD_CHARS))],
    ['nothing holds it', 'zebra crossing'],
  ]
}

const FILTERS: [string, (text: string) => SearchFilter][] = [
  ['contains', (text) => ({ content: text })],
  ['excluded', (text) => ({ excludeText: text })],
  [
    'with the advanced fields',
    (text) => ({ content: text, selectTypes: ['text', 'file'], minLength: HEAD_CHARS, startDate: 300, sortField: 'length', sortOrder: 'asc' }),
  ],
]

describe('searching a history of mostly long rows', () => {
  let db: SqliteDatabase
  let history: ClipboardDB
  let step: (budget?: { headChars: number; textChars: number }) => Promise<boolean>

  beforeAll(async () => {
    ;({ db, history } = await freshHistory())
    seed(db)
    const { default: Database } = await import('@/host/sql')
    const { chunkLongRowsStep } = await import('@/services/database/longRowChunks')
    const conn = await Database.load('sqlite:clipboard.db')
    step = (budget) => chunkLongRowsStep(conn, budget)
  })

  async function sameAsPlain() {
    for (const [name, text] of texts(db)) {
      for (const [kind, filter] of FILTERS) {
        const expected = referenceSearch(db, { ...filter(text), pageSize: -1 })
        expect(await allPages(history, filter(text)), `${kind}: ${name}`).toEqual({ total: expected.total, seen: ids(expected.rows) })
      }
    }
  }

  const pending = () => (db.prepare('SELECT COUNT(*) AS n FROM clipboard_index_long WHERE chunks < coalesce(needed, 1)').get() as { n: number }).n

  test('the fixture is mostly long rows, a few never chunked', () => {
    const { long, rows } = db.prepare(`SELECT SUM(length(content) > ${HEAD_CHARS}) AS long, COUNT(*) AS rows FROM clipboard_items`).get() as { long: number; rows: number }
    expect(long / rows).toBeGreaterThan(0.6)
    expect(referenceSearch(db, { content: ACROSS, pageSize: -1 }).total).toBeGreaterThan(20)
    expect(pending()).toBeGreaterThan(140)
  })

  test('before the rows are chunked, searches answer what the plain query does', async () => {
    await sameAsPlain()
  })

  test('while a part of them is chunked', async () => {
    for (let i = 0; i < 40; i++) await step({ headChars: 2 * HEAD_CHARS, textChars: 1_000_000 })
    expect(pending()).toBeGreaterThan(0)
    await sameAsPlain()
  })

  test('once every row is chunked, but for the large and those with a NUL', async () => {
    while (await step());
    const neverChunked = db
      .prepare(`SELECT COUNT(*) AS n FROM clipboard_items WHERE instr(content, char(0)) > 0 OR length(CAST(content AS BLOB)) > ${MOST_CHUNKED_BYTES}`)
      .get()
    expect(db.prepare('SELECT COUNT(*) AS n FROM clipboard_index_long WHERE needed < 0').get()).toEqual(neverChunked)
    expectIndexAgreesWithRows(db)
    await sameAsPlain()
  })

  test('with the chunks of deleted and rewritten rows still in the index, and after they are out', async () => {
    const chunked = (db.prepare('SELECT id FROM clipboard_index_long WHERE chunks > 1 ORDER BY id LIMIT 12').all() as { id: number }[]).map((row) => row.id)
    for (const id of chunked.slice(0, 6)) db.prepare('DELETE FROM clipboard_items WHERE id = ?').run(id)
    // Rewritten as another long text, and as a short one: the row keeps its id, not its chunks.
    db.prepare('UPDATE clipboard_items SET content = ? WHERE id = ?').run(across(words(2.5 * HEAD_CHARS), 2 * HEAD_CHARS), chunked[6])
    db.prepare('UPDATE clipboard_items SET content = ? WHERE id = ?').run(`now short ${RARE}`, chunked[7])
    expect(db.prepare('SELECT COUNT(*) AS n FROM clipboard_index_retired').get()).toEqual({ n: 8 })
    expectIndexAgreesWithRows(db)
    await sameAsPlain()
    while (await step());
    expect(db.prepare('SELECT COUNT(*) AS n FROM clipboard_index_retired').get()).toEqual({ n: 0 })
    expectIndexAgreesWithRows(db)
    await sameAsPlain()
  })
})

describe('a count while long rows are chunked', () => {
  // Long rows holding the word past their heads only, and short rows holding it; none chunked yet.
  function seedUnchunked(db: SqliteDatabase): void {
    db.transaction(() => {
      for (let i = 0; i < 60; i++) {
        const filler = 'lorem ipsum '.repeat(Math.ceil((HEAD_CHARS + 100 + (i % 7) * 3_000) / 12))
        insertItem(db, { content: i % 5 === 4 ? filler : `${filler} data ${i}`, copy_time: i * 10 })
        insertItem(db, { content: i % 2 ? `short data ${i}` : `short ${i}`, copy_time: i * 10 + 5 })
      }
    })()
  }

  const STEPS: [string, number][] = [
    ['every row', Number.POSITIVE_INFINITY],
    ['a few rows', 3],
  ]
  const TEXTS: [string, string][] = [
    ['a word', 'data'],
    ['three characters', 'ata'],
  ]
  const cases = STEPS.flatMap(([steps, count]) => TEXTS.map(([kind, text]) => [steps, kind, count, text] as const))

  test.each(cases)('%s chunked after %s is counted in the index: the total is that of the plain query', async (_steps, _kind, count, text) => {
    const { db, history, transport } = await freshHistory()
    seedUnchunked(db)
    const { default: Database } = await import('@/host/sql')
    const { chunkLongRowsStep } = await import('@/services/database/longRowChunks')
    const conn = await Database.load('sqlite:clipboard.db')
    const select = transport.handler('plugin:sql|select')
    let countedInIndex = 0
    transport.on('plugin:sql|select', async (args) => {
      const answer = select(args)
      if (/^WITH below\b/.test(String(args.query))) {
        countedInIndex++
        for (let i = 0; i < count && (await chunkLongRowsStep(conn, { headChars: HEAD_CHARS, textChars: 1_000_000 })); i++);
      }
      return answer
    })
    const pending = () => (db.prepare('SELECT COUNT(*) AS n FROM clipboard_index_long WHERE chunks < coalesce(needed, 1)').get() as { n: number }).n
    const before = pending()
    const { total } = await history.searchItems({ content: text, pageSize: 5 })
    expect(countedInIndex).toBe(1)
    expect(pending()).toBeLessThan(before)
    expect(total).toBe(referenceSearch(db, { content: text, pageSize: -1 }).total)
  })
})

describe('texts at the bounds of the head and of the chunks', () => {
  // Rows of exactly a head and of one more character (of ASCII and of characters beyond the first
  // plane), and rows of three chunks with emoji, combining marks and NULs where the head ends and
  // chunks begin; and a row of letters, emoji and combining marks at random, whose pieces around
  // each edge are looked for.
  const mixedRandom = seededRandom(11)
  const ALPHABET = [...'abcdefghijklmnopqrstuvwxyz', '😀', '🙂', 'e\u0301', '数', '\u0301', ' ']
  const MIXED: string[] = []
  while (MIXED.length < 3 * HEAD_CHARS + 500) MIXED.push(...ALPHABET[Math.floor(mixedRandom() * ALPHABET.length)])
  const CHUNK_1 = HEAD_CHARS - CHUNK_OVERLAP
  const CHUNK_2 = 2 * HEAD_CHARS - CHUNK_OVERLAP
  /** LENGTH code points of o, with MARK from code point AT (counted from 0) on. */
  const marked = (length: number, at: number, mark: string) => {
    const chars = Array.from({ length }, () => 'o')
    chars.splice(at, [...mark].length, ...mark)
    return chars.join('')
  }
  const EMOJI = '😀🙂e\u0301e\u0301'
  const ROWS = [
    'x'.repeat(HEAD_CHARS),
    'x'.repeat(HEAD_CHARS + 1),
    '😀'.repeat(HEAD_CHARS),
    '😀'.repeat(HEAD_CHARS + 1),
    marked(HEAD_CHARS, HEAD_CHARS - 4, 'zyxw'),
    marked(HEAD_CHARS + 1, HEAD_CHARS - 3, 'zyxw'),
    ...[HEAD_CHARS - 3, CHUNK_1 - 3, CHUNK_2 - 3, 2 * HEAD_CHARS - 3].map((at) => marked(3 * HEAD_CHARS, at, EMOJI)),
    marked(3 * HEAD_CHARS, HEAD_CHARS, '\u0000'),
    marked(3 * HEAD_CHARS, 2 * HEAD_CHARS - 1, 'q\u0000r'),
    MIXED.join(''),
    'short zyx',
  ]
  const TEXTS = [
    'z',
    'zy',
    'zyx',
    'zyxw',
    ...[CHUNK_OVERLAP, CHUNK_OVERLAP + 1, CHUNK_OVERLAP + 2, HEAD_CHARS, HEAD_CHARS + 1].flatMap((n) => ['x'.repeat(n), '😀'.repeat(n)]),
    EMOJI,
    'e\u0301',
    'q\u0000r',
  ]
  const BOUND_FILTERS: [string, (text: string) => SearchFilter][] = [
    ...FILTERS,
    ['exact', (text) => ({ content: text, exactMatch: true })],
    ['beside another text', (text) => ({ content: 'o', excludeText: text, sortOrder: 'asc' })],
  ]
  // Pieces of the random row of up to one more than chunks overlap, and one more, starting about
  // where each piece just fits into a chunk, or just does not.
  const pieces = [CHUNK_1, HEAD_CHARS, CHUNK_2, 2 * HEAD_CHARS].flatMap((edge) =>
    [CHUNK_OVERLAP, CHUNK_OVERLAP + 1, CHUNK_OVERLAP + 2].flatMap((length) =>
      [-length - 1, -length, -length + 1, -1, 0, 1].map((shift) => MIXED.slice(edge + shift, edge + shift + length).join('')),
    ),
  )

  test('are found as the plain query finds them, before, while and after the rows are chunked', async () => {
    const { db, history } = await freshHistory()
    ROWS.forEach((content, i) => insertItem(db, { content, copy_time: i }))
    const { default: Database } = await import('@/host/sql')
    const { chunkLongRowsStep } = await import('@/services/database/longRowChunks')
    const conn = await Database.load('sqlite:clipboard.db')
    const differing: string[] = []
    const compare = async (phase: string) => {
      for (const text of TEXTS) {
        for (const [kind, filter] of BOUND_FILTERS) {
          const expected = referenceSearch(db, { ...filter(text), pageSize: -1 })
          const found = await allPages(history, filter(text))
          const same = found.total === expected.total && found.seen.join() === ids(expected.rows).join()
          if (!same) differing.push(`${phase}, ${kind}: ${[...text].length} of ${[...text][0]}`)
        }
      }
      for (const [i, text] of pieces.entries()) {
        const { total } = await history.searchItems({ content: text, pageSize: 10 })
        if (total !== referenceSearch(db, { content: text, pageSize: -1 }).total) differing.push(`${phase}: piece ${i}`)
      }
    }
    await compare('before')
    for (let i = 0; i < 4; i++) await chunkLongRowsStep(conn, { headChars: HEAD_CHARS, textChars: 1_000_000 })
    expect(db.prepare('SELECT COUNT(*) AS n FROM clipboard_index_long WHERE chunks < coalesce(needed, 1) AND coalesce(needed, 0) >= 0').get()).not.toEqual({ n: 0 })
    await compare('while')
    while (await chunkLongRowsStep(conn));
    expectIndexAgreesWithRows(db)
    await compare('after')
    expect(differing).toEqual([])
  })
})
