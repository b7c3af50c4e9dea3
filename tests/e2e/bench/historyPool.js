// The history shared by the windows, the list window shown, while another window ("about") reads the
// history on and on (its slowest statement meanwhile is how long a window waits for another's):
// - one 20 MB row of dashes among 2,000 short rows, and the search of K dashes (BENCH_RUN_CHARS,
//   default 400) then an "x", a near miss: the statement alone, by the plain query; another window's
//   slowest statement while the list runs it; the search of the K dashes alone, from its key to its
//   card; and from that key (the "x" taken back) to its card while the near miss runs;
// - a history of BENCH_ROWS rows (default 300,000) where a common word is in most rows: from its key
//   to the total, and another window's slowest statement meanwhile;
// - the history file's size, and its log's (-wal) and the log index's (-shm) beside it, at their
//   largest during the run and at rest after it.
// VELLUMINE_EXECUTABLE runs another build (the figures of two builds side by side).
import { openAboutWindow } from '../support/aboutWindow.js'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { watchHistoryFiles } from './historyFiles.js'
import { slowestStatement } from './slowestStatement.js'
import { percentile, printFigure } from './stats.js'

const DB = 'sqlite:clipboard.db'
const K = Number(process.env.BENCH_RUN_CHARS ?? 400)
const ROWS = Number(process.env.BENCH_ROWS ?? 300_000)
const RUNS = Number(process.env.BENCH_RUNS ?? 3)
const COMMON = 'error'
const RUN = '-'.repeat(K)
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const desktop = await startDesktop({ settings: { autoHideWindow: false } })
const { list } = desktop
const files = watchHistoryFiles(desktop)

try {
  await list.waitForFunction(() => document.querySelector('[data-page="list"]') && !document.querySelector('[data-page="list"] .loading'), { timeout: 60_000, polling: 100 })
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  const about = await openAboutWindow(desktop)
  const other = slowestStatement(about)
  // Answers once every call the list page made before has answered: its lane is free.
  const listIdle = () => invokeIn(list, 'plugin:app|version')

  const now = Date.now()
  const made = await invokeIn(list, 'plugin:sql|execute', {
    db: DB,
    query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
            INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'short row ' || i || ' of the history', 30, $1 - 1000 - i, 'text' FROM n;
            INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES (printf('%.*c', 20000000, '-'), 20000000, $1, 'text')`,
    values: [now],
  })
  if (made.error) throw new Error(`the rows were not made: ${made.error}`)
  const longRow = made.lastInsertId

  // The search box, and a search typed into it as one key: answers the page's time from the key to
  // the moment only the long row's card shows (or to no card at all, for CARDS 0).
  await list.hover('.nav-entry[data-key="数据"]')
  await list.click('.nav-row[data-key="搜索"]')
  await list.waitForSelector('#search-input')
  const search = (text, cards) =>
    list.evaluate((text, cards, longRow) => new Promise((resolve) => {
      const input = document.querySelector('#search-input')
      const shows = () => {
        const ids = [...document.querySelectorAll('.clipboard-card')].map((card) => Number(card.id))
        return cards === 0 ? ids.length === 0 : ids.length === 1 && ids[0] === longRow
      }
      const started = performance.now()
      input.value = text
      input.dispatchEvent(new Event('input', { bubbles: true }))
      if (cards === 0) return resolve(0)
      const observer = new MutationObserver(() => {
        if (!shows()) return
        observer.disconnect()
        resolve(performance.now() - started)
      })
      observer.observe(document.body, { subtree: true, childList: true })
    }), text, cards, longRow)

  // The near miss by the plain query, as the page's statement tests the long row.
  const plain = await about.evaluate(async (pattern) => {
    const started = performance.now()
    await window.__vellumine.invoke('plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: "SELECT id FROM clipboard_items WHERE content LIKE $1 ESCAPE '\\' ORDER BY copy_time DESC LIMIT 10", values: [pattern],
    })
    return performance.now() - started
  }, `%${RUN}x%`)
  printFigure(`near_miss_k${K}_plain_statement_ms`, plain, 'ms')

  // The K dashes alone, from a search that finds nothing.
  const own = []
  for (let run = 0; run < RUNS; run++) {
    await search('nothing is like this', 0)
    await listIdle()
    own.push(await search(RUN, 1))
    await listIdle()
  }
  printFigure(`near_miss_k${K}_next_key_own_search_ms`, percentile(own, 0.5), 'ms')

  // Another window while the list runs the near miss to its end.
  await other.start()
  await search(`${RUN}x`, 0)
  await sleep(200)
  await listIdle()
  printFigure(`near_miss_k${K}_max_other_statement_ms`, await other.stop(), 'ms')

  // The next key while the near miss runs: the "x" taken back.
  const nextKey = []
  for (let run = 0; run < RUNS; run++) {
    await search(RUN, 1)
    await listIdle()
    await search(`${RUN}x`, 0)
    await sleep(1000)
    nextKey.push(await search(RUN, 1))
    await listIdle()
  }
  printFigure(`near_miss_k${K}_next_key_to_cards_ms`, percentile(nextKey, 0.5), 'ms')
  await search('', 0)
  await listIdle()

  // A large history, a common word in most rows.
  for (let from = 0; from < ROWS; from += 20_000) {
    const answer = await invokeIn(list, 'plugin:sql|execute', {
      db: DB,
      query: `WITH RECURSIVE n(i) AS (SELECT $1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
              INSERT INTO clipboard_items (content, chars, copy_time, type)
              SELECT 'row ' || i || CASE i % 4 WHEN 0 THEN ' the build went on' ELSE ' an ${COMMON} in the build of ' || (i * 7919 % 100000) END, 40,
                $3 - 2000000 - i * 60000, 'text' FROM n`,
      values: [from + 1, Math.min(ROWS, from + 20_000), now],
    })
    if (answer.error) throw new Error(`the rows were not made: ${answer.error}`)
  }
  const [{ total }] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT count(*) AS total FROM clipboard_items WHERE content LIKE $1', values: [`%${COMMON}%`] })
  const totalShown = () => list.$eval('.clipboard-footer .total', (node) => Number(node.textContent.replace(/\D/g, '')))
  const counts = []
  const waits = []
  for (let run = 0; run < RUNS; run++) {
    await search('nothing is like this', 0)
    await listIdle()
    await other.start()
    const started = Date.now()
    await search(COMMON, 0)
    for (;;) {
      if ((await totalShown()) === total) break
      await sleep(10)
    }
    counts.push(Date.now() - started)
    waits.push(await other.stop())
  }
  printFigure(`rows_${ROWS}_common_word_key_to_total_ms`, percentile(counts, 0.5), 'ms')
  printFigure(`rows_${ROWS}_common_word_count_max_other_statement_ms`, Math.max(...waits), 'ms')

  await files.print()
} catch (error) {
  console.error(desktop.program.output.join('').split('\n').slice(-40).join('\n'))
  throw error
} finally {
  files.stop()
  await desktop.stop()
}
