// Large copies beside the search index, the list window shown:
// - 20 MB of Chinese, of mixed scripts and of ASCII copied: from the copy to its card, the slowest
//   statement of another window meanwhile (a read of the history), how much the
//   history file's used pages grew, and deleting the row (its statements from the list page, as a delete runs them);
// - a 5 MB Chinese text edited and saved (the editor's statement), and another window meanwhile;
// - for comparison, each 20 MB text stored into and deleted from a table with no index at all
//   (`plain_` figures), on the same machine at the same time.
// - the history file at the end, and what its log adds to it.
// BENCH_LARGE_COPIES copies of each kind (default 2).
import { openAboutWindow } from '../support/aboutWindow.js'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { watchHistoryFiles } from './historyFiles.js'
import { slowestStatement } from './slowestStatement.js'
import { percentile, printFigure } from './stats.js'

const COPIES = Number(process.env.BENCH_LARGE_COPIES ?? 2)
const DB = 'sqlite:clipboard.db'
const MB = 1_000_000
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Runs the page function BODY (a text, called with ARG) and answers its result. A statement behind a
// large one may wait for minutes: the page holds the promise, and only short looks cross the protocol.
async function inPage(page, body, arg) {
  const slot = `bench${Math.random().toString(36).slice(2)}`
  await page.evaluate((slot, body, arg) => {
    window[slot] = { done: false }
    // eslint-disable-next-line no-new-func
    Promise.resolve(new Function('arg', `return (${body})(arg)`)(arg)).then(
      (value) => (window[slot] = { done: true, value }),
      (error) => (window[slot] = { done: true, error: String(error) }),
    )
  }, slot, body, arg)
  await page.waitForFunction((slot) => window[slot].done, { timeout: 0, polling: 50 }, slot)
  const { value, error } = await page.evaluate((slot) => window[slot], slot)
  if (error) throw new Error(error)
  return value
}

function randomFrom(seed) {
  let state = seed
  return () => (state = (state * 48271) % 2147483647) / 2147483647
}

// Texts of about BYTES bytes of UTF-8, different for every SEED.
const KINDS = {
  chinese: (bytes, seed) => {
    const random = randomFrom(seed)
    const chars = []
    for (let size = 0; size < bytes; size += 3) chars.push(String.fromCharCode(0x4e00 + Math.floor(random() * 20_000)))
    return chars.join('')
  },
  mixed: (bytes, seed) => {
    const random = randomFrom(seed)
    const words = ['hello', 'мир', 'κόσμος', 'données', 'テスト', '😀', 'café', '🚀', '안녕', 'data']
    const parts = []
    for (let size = 0; size < bytes; ) {
      const part = words[Math.floor(random() * words.length)] + String.fromCharCode(0x4e00 + Math.floor(random() * 20_000)) + ' '
      parts.push(part)
      size += Buffer.byteLength(part)
    }
    return parts.join('')
  },
  ascii: (bytes, seed) => {
    const line = `${seed} the quick brown fox jumps over the lazy dog and keeps on running through the field\n`
    return line.repeat(Math.ceil(bytes / line.length))
  },
}

const desktop = await startDesktop({ settings: { autoHideWindow: false } })
const { session, list } = desktop
const files = watchHistoryFiles(desktop)
// What the history file holds: its pages less the free ones (a deleted row's pages are used again).
const usedMb = async () => {
  const [pages] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT (SELECT page_count FROM pragma_page_count) AS pages, (SELECT freelist_count FROM pragma_freelist_count) AS free, (SELECT page_size FROM pragma_page_size) AS size' })
  return ((pages.pages - pages.free) * pages.size) / MB
}
try {
  await list.waitForSelector('#app [data-page="list"]', { timeout: 30000 })
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  const otherStatements = slowestStatement(await openAboutWindow(desktop))
  const newestId = async () => (await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT coalesce(max(id), 0) AS id FROM clipboard_items' }))[0].id
  // The row a copy stored, looked for by its id alone (a test on its text would read megabytes).
  const rowAfter = (id) =>
    inPage(list, `async (after) => {
      for (;;) {
        const rows = await window.__vellumine.invoke('plugin:sql|select', {
          db: 'sqlite:clipboard.db', query: 'SELECT id FROM clipboard_items WHERE id > $1 ORDER BY id LIMIT 1', values: [after],
        })
        if (rows[0]) return rows[0].id
        await new Promise((resolve) => setTimeout(resolve, 20))
      }
    }`, id)

  async function copyToCard(text) {
    const before = await newestId()
    const started = Date.now()
    await copyToClipboard(session, text)
    const id = await rowAfter(before)
    await list.waitForFunction((cardId) => document.getElementById(String(cardId)) !== null, { timeout: 0, polling: 20 }, id)
    return { id, ms: Date.now() - started }
  }

  // A delete as the list runs it: the row's picture path, then the row.
  const deleteRow = (id) =>
    inPage(list, `async (rowId) => {
      const invoke = window.__vellumine.invoke
      const started = performance.now()
      await invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query: "SELECT CASE WHEN type = 'image' THEN file_path END AS image FROM clipboard_items WHERE id = $1", values: [rowId] })
      await invoke('plugin:sql|execute', { db: 'sqlite:clipboard.db', query: 'DELETE FROM clipboard_items WHERE id = $1', values: [rowId] })
      return performance.now() - started
    }`, id)

  // The same text through a table that has no index, no trigger: what storing it costs at all.
  const plainStore = (text) =>
    inPage(list, `async (text) => {
      const invoke = window.__vellumine.invoke
      const db = 'sqlite:clipboard.db'
      await invoke('plugin:sql|execute', { db, query: 'CREATE TABLE IF NOT EXISTS bench_plain (id INTEGER PRIMARY KEY, content TEXT)', values: [] })
      let started = performance.now()
      await invoke('plugin:sql|execute', { db, query: 'INSERT INTO bench_plain (content) VALUES ($1)', values: [text] })
      const stored = performance.now() - started
      started = performance.now()
      await invoke('plugin:sql|execute', { db, query: 'DELETE FROM bench_plain', values: [] })
      return { stored, deleted: performance.now() - started }
    }`, text)

  for (const [kind, make] of Object.entries(KINDS)) {
    const plain = { stored: [], deleted: [], waits: [] }
    for (let i = 0; i < COPIES; i++) {
      await otherStatements.start()
      const { stored, deleted } = await plainStore(make(20 * MB, 3000 + i))
      plain.waits.push(await otherStatements.stop())
      plain.stored.push(stored)
      plain.deleted.push(deleted)
    }
    printFigure(`plain_store_20mb_${kind}_ms`, percentile(plain.stored, 0.5), 'ms')
    printFigure(`plain_delete_20mb_${kind}_ms`, percentile(plain.deleted, 0.5), 'ms')
    printFigure(`plain_store_and_delete_20mb_${kind}_max_other_statement_ms`, Math.max(...plain.waits), 'ms')

    const toCard = []
    const waits = []
    const growth = []
    const deletes = []
    const deleteWaits = []
    for (let i = 0; i < COPIES; i++) {
      const text = make(20 * MB, 1000 + i)
      await sleep(1000)
      const sizeBefore = await usedMb()
      await otherStatements.start()
      const card = await copyToCard(text)
      toCard.push(card.ms)
      // What the list does with the card once drawn.
      await sleep(1500)
      waits.push(await otherStatements.stop())
      growth.push((await usedMb()) - sizeBefore)
      await otherStatements.start()
      deletes.push(await deleteRow(card.id))
      deleteWaits.push(await otherStatements.stop())
    }
    printFigure(`copy_20mb_${kind}_to_card_ms`, percentile(toCard, 0.5), 'ms')
    printFigure(`copy_20mb_${kind}_max_other_statement_ms`, Math.max(...waits), 'ms')
    printFigure(`copy_20mb_${kind}_file_growth_mb`, percentile(growth, 0.5), 'MB')
    printFigure(`delete_20mb_${kind}_ms`, percentile(deletes, 0.5), 'ms')
    printFigure(`delete_20mb_${kind}_max_other_statement_ms`, Math.max(...deleteWaits), 'ms')
  }

  // A 5 MB Chinese text edited: the editor saves the whole new text in one statement.
  const saves = []
  const saveWaits = []
  for (let i = 0; i < COPIES; i++) {
    const card = await copyToCard(KINDS.chinese(5 * MB, 2000 + i))
    await sleep(1500)
    await otherStatements.start()
    saves.push(
      await inPage(list, `async (id) => {
        let state = 77
        const chars = []
        for (let size = 0; size < 5_000_000; size += 3) chars.push(String.fromCharCode(0x4e00 + Math.floor(((state = (state * 48271) % 2147483647) / 2147483647) * 20_000)))
        const text = chars.join('')
        const started = performance.now()
        await window.__vellumine.invoke('plugin:sql|execute', {
          db: 'sqlite:clipboard.db', query: 'UPDATE clipboard_items SET content = $1, chars = $2 WHERE id = $3', values: [text, text.length, id],
        })
        return performance.now() - started
      }`, card.id),
    )
    saveWaits.push(await otherStatements.stop())
  }
  printFigure('edit_5mb_chinese_saved_ms', percentile(saves, 0.5), 'ms')
  printFigure('edit_5mb_chinese_max_other_statement_ms', Math.max(...saveWaits), 'ms')
  await files.print()
} catch (error) {
  console.error(desktop.program.output.join('').split('\n').slice(-40).join('\n'))
  throw error
} finally {
  files.stop()
  await desktop.stop()
}
