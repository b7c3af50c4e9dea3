// Times `searchItems` (a page of cards and the total) over a large history: at each of BENCH_SIZES rows
// (default 10,000, 100,000 and 300,000 mixed rows; BENCH_ROWS for one size), runs each query BENCH_RUNS
// times (default 60) and prints one "key: value unit" line per figure, among them a rare word and a
// common one, repetitive texts, a pasted 20,000-character text and a NUL, each also by the plain query
// (`plain_` figures: every row tested, no index); a copy that starts with 64 blanks to its row; and, on
// SQLite directly, the longest step of indexing an older history that holds five 2 MB texts.
// Run: npx vite-node bench/search.bench.ts   (progress goes to stderr, figures to stdout)
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs'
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
import { openSqlite, serveSql, type SqliteDatabase } from '../tests/support/sqliteTransport'

const SIZES = (process.env.BENCH_ROWS ?? process.env.BENCH_SIZES ?? '10000,100000,300000').split(',').map(Number)
const LARGEST = Math.max(...SIZES)
const RARE = 'zanzibar'
const COMMON = 'error'
const RUNS = Number(process.env.BENCH_RUNS ?? 60)
const WARMUP = 5
const PAGE = 10

let seed = 1
function random(): number {
  seed = (seed * 48271) % 2147483647
  return seed / 2147483647
}
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]

const WORDS = [
  'the', 'meeting', 'error', 'build', 'release', 'invoice', 'address', 'password', 'reset', 'deploy',
  'function', 'return', 'value', 'config', 'server', 'client', 'report', 'draft', 'budget', 'note',
  'déjà', 'café', '会议', '剪贴板', 'übersicht', 'naïve', 'TODO', 'FIXME', '50%', 'user_id',
]
const words = (count: number) => Array.from({ length: count }, () => pick(WORDS)).join(' ')
const CODE = [
  'const value = await fetch(url)\nif (!value.ok) throw new Error(value.statusText)',
  'SELECT id, name FROM users WHERE created_at > NOW() - INTERVAL 1 DAY;',
  'for (let i = 0; i < items.length; i++) {\n  total += items[i].price\n}',
  'def handler(event, context):\n    return {"statusCode": 200}',
  // Indented code, rules of dashes and equals signs: what repetitive searches and copies meet.
  `class Report:\n${' '.repeat(8)}def total(self):\n${' '.repeat(16)}return sum(self.lines)\n# ${'-'.repeat(40)}`,
  `${'='.repeat(20)} summary ${'='.repeat(20)}\nif (a == b && c != d) { x = y }`,
  `${' '.repeat(32)}<div class="row">\n${' '.repeat(36)}<!-- ${'-'.repeat(24)} -->\n${' '.repeat(32)}</div>`,
]

/** A year of history at a few copies an hour, with the list's mix of kinds, tags and rows on top. */
function fill(db: SqliteDatabase, from: number, to: number): void {
  if (from === 0) {
    for (let i = 0; i < 12; i++) db.prepare('INSERT INTO tags (name, color, created_at) VALUES (?, ?, ?)').run(`tag ${i}`, '#3366ff', i)
  }
  const tagIds = (db.prepare('SELECT id FROM tags').all() as { id: number }[]).map((tag) => tag.id)
  const insert = db.prepare(
    'INSERT INTO clipboard_items (content, link_title, chars, copy_time, is_topped, top_time, type, file_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
  )
  const bind = db.prepare('INSERT OR IGNORE INTO item_tags (item_id, tag_id) VALUES (?, ?)')
  const start = Date.UTC(2024, 0, 1)
  const year = 365 * 24 * 3_600_000
  db.transaction(() => {
    for (let i = from; i < to; i++) {
      const copyTime = Math.floor(start + (i / LARGEST) * year + random() * 60_000)
      const topTime = random() < 0.0003 ? copyTime + 1000 : null
      const kind = random()
      let row: [string | null, string | null, number | null, string, string | null]
      if (kind < 0.55) {
        const text = words(1 + Math.floor(random() ** 3 * 300)) + (random() < 0.001 ? ` ${RARE}` : '')
        row = [text, null, text.length, 'text', null]
      } else if (kind < 0.7) {
        const code = `${pick(CODE)}\n// ${words(3)}`
        row = [code, null, code.length, 'code', null]
      } else if (kind < 0.82) {
        const url = `https://example.org/${pick(WORDS)}/${i}?q=${pick(WORDS)}`
        row = [url, random() < 0.7 ? words(5) : null, url.length, 'link', null]
      } else if (kind < 0.94) {
        const paths = Array.from({ length: 1 + Math.floor(random() * 3) }, () => `/home/user/Documents/${pick(WORDS)}-${i}.pdf`)
        row = [null, null, null, 'file', JSON.stringify(paths)]
      } else {
        row = [null, null, null, 'image', `/home/user/.local/state/com.marn.Vellumine/images/Vellumine_${i}.jpg`]
      }
      const id = Number(insert.run(row[0], row[1], row[2], copyTime, topTime === null ? 0 : 1, topTime, row[3], row[4]).lastInsertRowid)
      if (random() < 0.15) {
        for (let n = 1 + Math.floor(random() * 3); n > 0; n--) bind.run(id, pick(tagIds))
      }
    }
  })()
}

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
async function throughHost(fillDatabase: (db: SqliteDatabase) => void): Promise<{ db: SqliteDatabase; stop: () => Promise<void> }> {
  const support = pathToFileURL(join(__dirname, '../../tests/e2e/support/')).href
  const { startSession } = await import(/* @vite-ignore */ support + 'session.js')
  const { startProgram } = await import(/* @vite-ignore */ support + 'program.js')
  const session = await startSession()
  const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
  mkdirSync(dataFolder, { recursive: true })
  const db = openSqlite(join(dataFolder, 'clipboard.db'))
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
  return { db, stop: async () => { await program.stop(); await session.stop() } }
}

/** Waits until the search index holds every row; answers false where the program has none. */
async function indexBuilt(db: SqliteDatabase): Promise<boolean> {
  // This version's progress table, or the one of the version before it.
  const progress = () =>
    (db.prepare("SELECT name FROM sqlite_master WHERE name IN ('clipboard_heads_progress', 'clipboard_search_progress')").get() as { name: string } | undefined)?.name
  // The list page makes it as it starts.
  for (let waited = 0; !progress(); waited += 100) {
    if (waited > 10_000) return false
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
  const built = () => (db.prepare(`SELECT indexed_to >= build_to AS built FROM ${progress()}`).get() as { built: number }).built
  while (!built()) await new Promise((resolve) => setTimeout(resolve, 100))
  return true
}

async function measureAt(size: number, history: ClipboardDB, db: SqliteDatabase): Promise<void> {
  // What the list sends: its reset filter plus the page size.
  const list: SearchFilter = { content: '', selectTypes: [], excludeText: '', exactMatch: false, sortField: 'time', sortOrder: 'desc', pageSize: PAGE }
  const ordered = (depth: number) =>
    (db.prepare('SELECT id FROM clipboard_items ORDER BY top_time DESC, copy_order DESC, copy_time DESC, id DESC LIMIT 1 OFFSET ?').get(depth) as { id: number }).id
  const depths = [100, 1_000, 10_000, Math.floor(size / 2), size - 2 * PAGE].filter((d) => d < size)
  const tagIds = (db.prepare('SELECT id FROM tags').all() as { id: number }[]).map((t) => t.id)
  const key = (name: string) => `rows_${size}_${name}`

  console.error(`measuring at ${size} rows...`)
  await measure(key('search_first_page'), history, [list])
  await measure(key('search_later_page'), history, depths.map((depth) => ({ ...list, lastItemId: ordered(depth) })))
  await measure(key('search_rare_word'), history, [{ ...list, content: RARE }])
  await measure(key('search_common_word'), history, [{ ...list, content: COMMON }])
  await measure(key('search_content'), history, ['error', 'example.org/café', '50%', 'Documents/report'].map((content) => ({ ...list, content })))
  await measure(key('search_tag'), history, tagIds.map((tagId) => ({ ...list, tagId })))

  // Through the program's statements and by the plain query.
  const pasted = Array.from({ length: 4_000 }, (_, i) => WORDS[(i * 7) % WORDS.length]).join(' ').slice(0, 20_000)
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
    let state = 3
    const chinese = () =>
      Array.from({ length: 2_000_000 / 3 }, () => String.fromCharCode(0x4e00 + Math.floor(((state = (state * 48271) % 2147483647) / 2147483647) * 20_000))).join('')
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
        fill(created, 0, size)
      })
      try {
        const history = await ClipboardDB.getInstance()
        // A history made before the index was: the program indexes it in steps after its start.
        const started = performance.now()
        if (await indexBuilt(host.db)) console.log(`rows_${size}_search_index_built_after_start: ${(performance.now() - started).toFixed(0)} ms`)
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
        fill(db, filled, size)
        filled = size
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
