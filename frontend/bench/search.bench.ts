// Times `searchItems` (a page of cards and the total) over a large history: at each of BENCH_SIZES rows
// (default 10,000, 100,000 and 300,000 mixed rows; BENCH_ROWS for one size), of which BENCH_LONG_ROWS
// (default none) are long texts, runs each query BENCH_RUNS times (default 60) and prints one
// "key: value unit" line per figure: the file's size; a rare phrase, a text rare as a whole, a pasted
// 20,000-character text and a common word, each to its first cards and to its total, through the
// program's statements and by the plain query (`plain_` figures: every row tested, no index), with
// the totals checked against each other (BENCH_LONG_ROW_CASES_ONLY stops there); then a rare word and
// a common one, repetitive texts, a pasted text and a NUL, each also by the plain query; a copy that
// starts with 64 blanks to its row; and, on SQLite directly, the longest step of indexing an older
// history that holds five 2 MB texts.
// Run: npx vite-node bench/search.bench.ts   (progress goes to stderr, figures to stdout)
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { performance } from 'node:perf_hooks'
import { pathToFileURL } from 'node:url'
import { setTransport } from '@/host/transport'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import Database from '@/host/sql'
import { CREATE_TABLES, createSchema } from '@/services/database/schema'
import type { SearchFilter } from '@/services/database/records'
import { buildSearchIndexStep, createSearchIndex } from '@/services/database/searchIndex'
import { countStatement, pageStatement } from '@/services/database/searchStatements'
import { useRetentionSettings } from '@/services/retentionSettings'
import { FakeTransport } from '../tests/support/fakeTransport'
import { COMMON, fill, PASTED, RARE, RARE_AS_A_WHOLE, RARE_PHRASE, words } from './benchHistory'
import { seededRandom } from '../tests/support/seededRandom'
import { openSqlite, serveSql, type SqliteDatabase } from '../tests/support/sqliteTransport'

const SIZES = (process.env.BENCH_ROWS ?? process.env.BENCH_SIZES ?? '10000,100000,300000').split(',').map(Number)
const LARGEST = Math.max(...SIZES)
/** How many of the rows are long texts (past what the index holds of a row's head). */
const LONG_ROWS = Number(process.env.BENCH_LONG_ROWS ?? 0)
const RUNS = Number(process.env.BENCH_RUNS ?? 60)
const WARMUP = 5
const PAGE = 10

/** Every how many rows one is long, for LONG_ROWS of SIZE rows. */
const longEvery = (size: number) => (LONG_ROWS > 0 ? Math.max(1, Math.floor(size / LONG_ROWS)) : 0)

function percentile(sorted: number[], p: number): number {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}

function printTimes(name: string, times: number[]): void {
  times.sort((a, b) => a - b)
  console.log(`${name}_p50_ms: ${percentile(times, 50).toFixed(2)} ms`)
  console.log(`${name}_p95_ms: ${percentile(times, 95).toFixed(2)} ms`)
}

/** Times RUN (answering how many rows it found) over FILTERS in turn; ANYROWS says some must be found. */
async function measureRuns(name: string, filters: SearchFilter[], run: (filter: SearchFilter) => Promise<number>, anyRows = true, runs = RUNS): Promise<void> {
  const times: number[] = []
  let rows = 0
  for (let i = 0; i < WARMUP + runs; i++) {
    const filter = filters[i % filters.length]
    const began = performance.now()
    rows += await run(filter)
    const took = performance.now() - began
    if (i >= WARMUP) times.push(took)
  }
  if (anyRows && rows === 0) throw new Error(`${name}: the queries found nothing`)
  printTimes(name, times)
}

const measure = (name: string, history: ClipboardDB, filters: SearchFilter[], anyRows = true, runs = RUNS) =>
  measureRuns(name, filters, async (filter) => (await history.searchItems(filter)).items.length, anyRows, runs)

/** The plain query: the total and the first page, every row tested, as before any index. */
async function measurePlain(name: string, filters: SearchFilter[], anyRows = true, runs = RUNS): Promise<void> {
  const conn = await Database.load('sqlite:clipboard.db')
  await measureRuns(name, filters, async (filter) => {
    const count = countStatement(filter)
    await conn.select(count.sql, count.values)
    const page = pageStatement(filter)
    return (await conn.select<unknown[]>(page.sql, page.values)).length
  }, anyRows, runs)
}

// With BENCH_THROUGH_HOST set, the statements run in the real program, through its bridge and SQL
// service (and the debugging protocol that carries each call from here into the page).
async function throughHost(fillDatabase: (db: SqliteDatabase) => void): Promise<{ db: SqliteDatabase; file: string; stop: () => Promise<void> }> {
  const support = pathToFileURL(join(__dirname, '../../tests/e2e/support/')).href
  const { startSession } = await import(/* @vite-ignore */ support + 'session.js')
  const { startProgram } = await import(/* @vite-ignore */ support + 'program.js')
  const session = await startSession()
  const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
  mkdirSync(dataFolder, { recursive: true })
  const file = join(dataFolder, 'clipboard.db')
  const db = openSqlite(file)
  fillDatabase(db)
  const program = await startProgram(session)
  const page = await program.page('/list')
  await page.waitForFunction(() => !!(window as any).__vellumine, { polling: 50 })
  const transport = new FakeTransport()
  transport.invoke = (cmd: string, args: Record<string, unknown>) =>
    cmd === 'plugin:log|log'
      ? Promise.resolve(null)
      : page.evaluate((c: string, a: Record<string, unknown>) => (window as any).__vellumine.invoke(c, a), cmd, args)
  setTransport(transport)
  return { db, file, stop: async () => { await program.stop(); await session.stop() } }
}

/**
 * Waits until the search index holds every row, and every long row's chunks where this version
 * chunks them; answers false where the program has no index.
 */
async function indexBuilt(db: SqliteDatabase): Promise<boolean> {
  const names = ['clipboard_index_progress', 'clipboard_heads_progress', 'clipboard_search_progress']
  // This version's progress table, or one of the versions before it.
  const progress = () =>
    (db.prepare(`SELECT name FROM sqlite_master WHERE name IN (${names.map(() => '?').join(', ')})`).all(...names) as { name: string }[])
      .map((row) => row.name)
      .sort((a, b) => names.indexOf(a) - names.indexOf(b))[0]
  // The list page makes it as it starts.
  for (let waited = 0; !progress(); waited += 100) {
    if (waited > 10_000) return false
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
  const built = () => (db.prepare(`SELECT indexed_to >= build_to AS built FROM ${progress()}`).get() as { built: number }).built
  while (!built()) await new Promise((resolve) => setTimeout(resolve, 100))
  if (progress() === names[0]) {
    const pending = () =>
      (db.prepare(`SELECT (SELECT COUNT(*) FROM clipboard_index_long WHERE (needed IS NULL OR needed < 0 OR chunks < needed) AND coalesce(needed, 0) >= 0)
        + (SELECT COUNT(*) FROM clipboard_index_retired) AS n`).get() as { n: number }).n
    while (pending() > 0) await new Promise((resolve) => setTimeout(resolve, 200))
  }
  return true
}

/**
 * A search's first cards and its total, timed apart, through the program's statements and by the
 * plain query (its page, then its count); the two totals must agree.
 */
async function measureCardsAndTotal(name: string, history: ClipboardDB, filter: SearchFilter, runs = RUNS): Promise<void> {
  const conn = await Database.load('sqlite:clipboard.db')
  const times = { cards: [] as number[], total: [] as number[], plainCards: [] as number[], plainTotal: [] as number[] }
  for (let i = 0; i < WARMUP + runs; i++) {
    let began = performance.now()
    let cards = 0
    const found = await history.searchItems(filter, {}, () => true, () => (cards = performance.now() - began))
    const total = performance.now() - began
    began = performance.now()
    const page = pageStatement(filter)
    await conn.select(page.sql, page.values)
    const plainCards = performance.now() - began
    began = performance.now()
    const count = countStatement(filter)
    const [{ total: expected }] = await conn.select<{ total: number }[]>(count.sql, count.values)
    const plainTotal = performance.now() - began
    if (found.total !== expected) throw new Error(`${name}: the index counted ${found.total} rows where the plain query counts ${expected}`)
    if (i < WARMUP) continue
    times.cards.push(cards)
    times.total.push(total)
    times.plainCards.push(plainCards)
    times.plainTotal.push(plainTotal)
  }
  printTimes(`${name}_first_cards`, times.cards)
  printTimes(`${name}_total`, times.total)
  printTimes(`plain_${name}_first_cards`, times.plainCards)
  printTimes(`plain_${name}_total`, times.plainTotal)
}

/** The texts that tell whether long rows keep the index's gain, each to its first cards and total. */
async function measureLongRowCases(size: number, history: ClipboardDB, list: SearchFilter): Promise<void> {
  const key = (name: string) => `rows_${size}_long_${LONG_ROWS}_${name}`
  const cases: [string, string][] = [
    ['rare_phrase', RARE_PHRASE],
    ['rare_as_a_whole', RARE_AS_A_WHOLE],
    ['pasted_20000_chars', PASTED],
    ['common_word', COMMON],
  ]
  for (const [name, content] of cases) {
    await measureCardsAndTotal(key(name), history, { ...list, content }, name === 'pasted_20000_chars' ? Math.min(RUNS, 10) : RUNS)
  }
}

/** The size of the history's file, of its write-ahead log (if any) and of what it holds of text. */
function printFileSize(size: number, file: string, db: SqliteDatabase): void {
  const bytes = (path: string) => (existsSync(path) ? statSync(path).size : 0)
  const { text } = db.prepare('SELECT sum(length(CAST(content AS BLOB))) + coalesce(sum(length(CAST(file_path AS BLOB))), 0) AS text FROM clipboard_items').get() as {
    text: number
  }
  console.log(`rows_${size}_long_${LONG_ROWS}_file_mb: ${(bytes(file) / 1e6).toFixed(1)} MB`)
  console.log(`rows_${size}_long_${LONG_ROWS}_wal_mb: ${(bytes(`${file}-wal`) / 1e6).toFixed(1)} MB`)
  console.log(`rows_${size}_long_${LONG_ROWS}_text_mb: ${(text / 1e6).toFixed(1)} MB`)
}

async function measureAt(size: number, history: ClipboardDB, db: SqliteDatabase): Promise<void> {
  // What the list sends: its reset filter plus the page size.
  const list: SearchFilter = { content: '', selectTypes: [], excludeText: '', exactMatch: false, sortField: 'time', sortOrder: 'desc', pageSize: PAGE }
  const ordered = (depth: number) =>
    (db.prepare('SELECT id FROM clipboard_items ORDER BY top_time DESC, copy_order DESC, copy_time DESC, id DESC LIMIT 1 OFFSET ?').get(depth) as { id: number }).id
  const depths = [100, 1_000, 10_000, Math.floor(size / 2), size - 2 * PAGE].filter((d) => d < size)
  const tagIds = (db.prepare('SELECT id FROM tags').all() as { id: number }[]).map((t) => t.id)
  const key = (name: string) => `rows_${size}_${name}`

  console.error(`measuring at ${size} rows (${LONG_ROWS} long)...`)
  await measureLongRowCases(size, history, list)
  if (process.env.BENCH_LONG_ROW_CASES_ONLY) return
  await measure(key('search_first_page'), history, [list])
  await measure(key('search_later_page'), history, depths.map((depth) => ({ ...list, lastItemId: ordered(depth) })))
  await measure(key('search_rare_word'), history, [{ ...list, content: RARE }])
  await measure(key('search_common_word'), history, [{ ...list, content: COMMON }])
  await measure(key('search_content'), history, ['error', 'example.org/café', '50%', 'Documents/report'].map((content) => ({ ...list, content })))
  await measure(key('search_tag'), history, tagIds.map((tagId) => ({ ...list, tagId })))

  // Through the program's statements and by the plain query.
  const pasted = PASTED
  const cases: [string, string, boolean][] = [
    ['common_word', COMMON, true],
    ['rare_word', RARE, true],
    ['30_dashes', '-'.repeat(30), true],
    ['12_equals', '='.repeat(12), true],
    ['pasted_20000_chars', pasted, false],
    ['nul', 'error\u0000 value', false],
  ]
  for (const [name, content, found] of cases) {
    const runs = name === 'pasted_20000_chars' ? Math.min(RUNS, 10) : RUNS
    await measure(key(`search_${name}`), history, [{ ...list, content }], found, runs)
    await measurePlain(key(`plain_search_${name}`), [{ ...list, content }], found, runs)
  }

  // A copy of code that starts with 64 blanks, stored to its row; and the plain check for it.
  const conn = await Database.load('sqlite:clipboard.db')
  const copies: number[] = []
  const plainChecks: number[] = []
  for (let i = 0; i < 20; i++) {
    const text = `${' '.repeat(64)}return compute(${i}, ${size}, ${Math.random()})\n${' '.repeat(64)}}`
    const began = performance.now()
    await history.saveOrRefreshText(text, 'code')
    copies.push(performance.now() - began)
    const plain = performance.now()
    await conn.select('SELECT id FROM clipboard_items WHERE content = $1 LIMIT 1', [`${text}?`])
    plainChecks.push(performance.now() - plain)
  }
  printTimes(key('copy_64_blanks_to_row'), copies)
  printTimes(key('plain_repeat_check_64_blanks'), plainChecks)
  db.prepare("DELETE FROM clipboard_items WHERE content LIKE '    %return compute(%'").run()
}

/**
 * On SQLite directly: an older history of 500 rows, five of them 2 MB of Chinese, indexed step by
 * step; the longest step and how many there were.
 */
async function indexStepFigures(folder: string): Promise<void> {
  const db = openSqlite(join(folder, 'older.db'))
  try {
    for (const statement of CREATE_TABLES) db.exec(statement)
    const insert = db.prepare('INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES (?, ?, ?, ?)')
    const random = seededRandom(3)
    const chinese = () => Array.from({ length: 2_000_000 / 3 }, () => String.fromCharCode(0x4e00 + Math.floor(random() * 20_000))).join('')
    for (let i = 0; i < 500; i++) {
      const text = i % 100 === 50 ? chinese() : words(1 + (i % 40))
      insert.run(text, text.length, i, 'text')
    }
    const transport = serveSql(new FakeTransport(), db).on('plugin:log|log', () => null)
    setTransport(transport)
    const conn = await Database.load('sqlite:clipboard.db')
    await createSchema(conn)
    await createSearchIndex(conn)
    const steps: number[] = []
    for (let built = false; !built; ) {
      const began = performance.now()
      built = await buildSearchIndexStep(conn)
      steps.push(performance.now() - began)
    }
    console.log(`index_older_history_five_2mb_texts_longest_step_ms: ${Math.max(...steps).toFixed(2)} ms`)
    console.log(`index_older_history_five_2mb_texts_steps: ${steps.length} steps`)
    console.log(`index_older_history_five_2mb_texts_total_ms: ${steps.reduce((a, b) => a + b, 0).toFixed(2)} ms`)
  } finally {
    db.close()
  }
}

async function main(): Promise<void> {
  const folder = mkdtempSync(join(tmpdir(), 'vellumine-bench-'))
  useRetentionSettings({ getDataRetentionDays: async () => 0, getMaxHistoryItems: async () => 0, getImageFolder: async () => folder })
  try {
    if (!process.env.BENCH_SKIP_INDEX_STEP) await indexStepFigures(folder)
    if (process.env.BENCH_THROUGH_HOST) {
      // One size a run (scripts/bench runs one per size): the program is started over its history.
      const size = SIZES[0]
      console.error(`filling ${size} rows...`)
      const host = await throughHost((created) => {
        // The schema first, as a window creates it, then the rows.
        for (const statement of CREATE_TABLES) created.exec(statement)
        for (let from = 0; from < size; from += 20_000) fill(created, from, Math.min(size, from + 20_000), size, longEvery(size))
      })
      try {
        const history = await ClipboardDB.getInstance()
        // A history made before the index was: the program indexes it in steps after its start.
        const started = performance.now()
        if (await indexBuilt(host.db)) console.log(`rows_${size}_long_${LONG_ROWS}_search_index_built_after_start: ${(performance.now() - started).toFixed(0)} ms`)
        printFileSize(size, host.file, host.db)
        await measureAt(size, history, host.db)
      } finally {
        host.db.close()
        await host.stop()
      }
      return
    }
    const db = openSqlite(join(folder, 'clipboard.db'))
    try {
      const transport = serveSql(new FakeTransport(), db).on('plugin:log|log', () => null)
      // The bench makes tens of thousands of calls; keep none of them.
      transport.calls.push = () => 0
      setTransport(transport)
      const history = await ClipboardDB.getInstance()
      let filled = 0
      for (const size of [...SIZES].sort((a, b) => a - b)) {
        console.error(`filling ${size} rows...`)
        fill(db, filled, size, LARGEST, longEvery(LARGEST))
        filled = size
        await history.buildSearchIndex()
        printFileSize(size, join(folder, 'clipboard.db'), db)
        await measureAt(size, history, db)
      }
    } finally {
      db.close()
    }
  } finally {
    rmSync(folder, { recursive: true, force: true })
  }
}

main().catch((err: unknown) => {
  console.error(err)
  process.exit(1)
})
