import { readFileSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { fileURLToPath } from 'node:url'
import assert from 'node:assert/strict'
import { openAboutWindow } from '../support/aboutWindow.js'
import { startDesktop } from '../support/desktop.js'
import { listStarted, noteKeyTimes } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const DB = 'sqlite:clipboard.db'
const ROWS = 3000

// The search index as the previous version made it: every text whole, kept by triggers.
const PREVIOUS_INDEX = readFileSync(fileURLToPath(new URL('../fixtures/previous-search-index.sql', import.meta.url)), 'utf8')
// What this version makes of it, taken away as an older program never had it.
const THIS_INDEX = {
  triggers: ['clipboard_index_insert', 'clipboard_index_insert_long', 'clipboard_index_delete', 'clipboard_index_update',
    'clipboard_changes_insert', 'clipboard_changes_delete', 'clipboard_changes_update', 'clipboard_changes_tag_insert', 'clipboard_changes_tag_delete'],
  tables: ['clipboard_index_runs', 'clipboard_index_words', 'clipboard_index_chunks', 'clipboard_index_chunk_words',
    'clipboard_index_long', 'clipboard_index_retired', 'clipboard_index_keys', 'clipboard_index_progress', 'clipboard_changes'],
}

// A history of a few thousand rows indexed the way the previous version did it: the program opens
// it, shows its cards, lets go of that index and indexes the rows its own way after its start, and
// its searches find exactly what the plain query does.
describe('a history indexed by the previous version', () => {
  let desktop
  let program
  let list

  const select = (query, values = []) => invokeIn(list, 'plugin:sql|select', { db: DB, query, values })

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    await listStarted(desktop.list)
    // Rows with words of every kind, then the index taken away as an older program never had it.
    await invokeIn(desktop.list, 'plugin:sql|execute', {
      db: DB,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
              INSERT INTO clipboard_items (content, chars, copy_time, type)
              SELECT 'row ' || i || CASE i % 7 WHEN 0 THEN ' 数据库 report' WHEN 1 THEN ' 50% DATA' WHEN 2 THEN ' user_id' ELSE ' data' END ||
                CASE WHEN i % 500 = 0 THEN ' quokka' ELSE '' END, 20, $2 - i * 1000, 'text' FROM n`,
      values: [ROWS, Date.now()],
    })
    const replaced = await invokeIn(desktop.list, 'plugin:sql|execute', {
      db: DB,
      query: `${THIS_INDEX.triggers.map((name) => `DROP TRIGGER ${name};`).join(' ')}
              ${THIS_INDEX.tables.map((name) => `DROP TABLE ${name};`).join(' ')}
              ${PREVIOUS_INDEX}`,
      values: [],
    })
    assert.equal(replaced.error, undefined)
    await desktop.program.stop()
    program = await startProgram(desktop.session)
    list = await program.page('/list')
    await list.waitForSelector('.clipboard-card', { polling: 50 })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
  })

  after(async () => {
    await program?.stop()
    await desktop?.stop()
  })

  test('is indexed after the start, the index holds every row once, and the previous one is gone', async () => {
    await waitFor('the index built', async () => (await select('SELECT indexed_to >= build_to AS built FROM clipboard_index_progress'))[0]?.built)
    const [{ n }] = await select("SELECT COUNT(*) AS n FROM clipboard_index_runs WHERE clipboard_index_runs MATCH '\"row\"'")
    assert.equal(n, ROWS)
    const [{ keys }] = await select('SELECT COUNT(*) AS keys FROM clipboard_index_keys')
    assert.equal(keys, ROWS)
    const checked = await invokeIn(list, 'plugin:sql|execute', { db: DB, query: "INSERT INTO clipboard_index_runs (clipboard_index_runs) VALUES ('integrity-check')", values: [] })
    assert.equal(checked.error, undefined)
    assert.deepEqual(await select("SELECT name FROM sqlite_master WHERE name LIKE 'clipboard\\_search%' ESCAPE '\\'"), [])
  })

  test('the search box shows the rows and the total of the plain query', async () => {
    await noteKeyTimes(list)
    await list.hover('.nav-entry[data-key="数据"]')
    await list.click('.nav-row[data-key="搜索"]')
    await list.waitForSelector('#search-input')
    for (const word of ['quokka', '数据库', '50%', 'r_i', 'DATA', 'da']) {
      const plain = await select(
        "SELECT id FROM clipboard_items WHERE content LIKE $1 ESCAPE '\\' ORDER BY top_time DESC, copy_order DESC, copy_time DESC, id DESC",
        [`%${word.replace(/[\\%_]/g, (c) => '\\' + c)}%`],
      )
      await list.click('#search-input', { count: 3 })
      await list.type('#search-input', word)
      const shown = await waitFor(`the cards for ${word}`, async () => {
        const state = await list.evaluate(() => ({
          total: Number((document.querySelector('.clipboard-footer .total')?.textContent ?? '').replace(/\D/g, '')),
          ids: [...document.querySelectorAll('.clipboard-card')].map((card) => Number(card.id)),
        }))
        return state.total === plain.length && state.ids.length === Math.min(10, plain.length) && state.ids[0] === plain[0].id ? state : undefined
      })
      assert.deepEqual(shown.ids, plain.slice(0, 10).map((row) => row.id), word)
    }
  })
})

// 20 MB of Chinese, whose runs of three characters are nearly all different: the index holds its
// head, so storing it holds the connection every window shares no longer than a short text would.
describe('a 20 MB Chinese copy', () => {
  let desktop
  let list
  let other
  const BYTES = 20_000_000
  const TAIL = 'quokka-tail'

  const select = (query, values = []) => invokeIn(list, 'plugin:sql|select', { db: DB, query, values })
  const newestId = async () => (await select('SELECT coalesce(max(id), 0) AS id FROM clipboard_items'))[0].id
  const cardAfter = (id) =>
    list.waitForFunction((after) => [...document.querySelectorAll('.clipboard-card')].some((card) => Number(card.id) > after), { timeout: 0, polling: 50 }, id)

  function chineseText() {
    let state = 11
    const chars = []
    for (let size = 0; size < BYTES; size += 3) chars.push(String.fromCharCode(0x4e00 + Math.floor(((state = (state * 48271) % 2147483647) / 2147483647) * 20_000)))
    return `${chars.join('')} ${TAIL}`
  }

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    list = desktop.list
    await listStarted(list)
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    other = await openAboutWindow(desktop)
  })

  after(() => desktop?.stop())

  test('becomes a card while another window\'s statements keep being answered, and is found by its last word', async () => {
    const text = chineseText()
    const before = await newestId()
    // The other window asks on and on, noting when each answer came.
    await other.evaluate(() => {
      window.answeredAt = []
      window.asking = true
      ;(async () => {
        while (window.asking) {
          await window.__vellumine.invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT 1 AS n', values: [] })
          window.answeredAt.push(Date.now())
        }
      })()
    })
    const read = desktop.program.output.join('').split('检测到剪贴板有复制到新的文本').length
    await copyToClipboard(desktop.session, text)
    await waitFor('the host to read the copy', async () => desktop.program.output.join('').split('检测到剪贴板有复制到新的文本').length > read)
    const readAt = Date.now()
    await cardAfter(before)
    const cardAt = Date.now()
    const answered = await other.evaluate(() => {
      window.asking = false
      return window.answeredAt
    })
    assert.ok(answered.some((at) => at > readAt && at < cardAt), 'the other window was answered while the copy was being stored')
    const [row] = await select('SELECT id, chars FROM clipboard_items WHERE id > $1', [before])
    assert.equal(row.chars, text.length)

    // Its last word lies far past what the index holds of it: the search tests the row itself.
    await noteKeyTimes(list)
    await list.hover('.nav-entry[data-key="数据"]')
    await list.click('.nav-row[data-key="搜索"]')
    await list.waitForSelector('#search-input')
    await list.type('#search-input', TAIL)
    await waitFor('the copy found by its last word', async () =>
      list.evaluate((id) => {
        const cards = [...document.querySelectorAll('.clipboard-card')].map((card) => Number(card.id))
        const total = Number((document.querySelector('.clipboard-footer .total')?.textContent ?? '').replace(/\D/g, ''))
        return cards.length === 1 && cards[0] === id && total === 1
      }, row.id),
    )
  })
})
