import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { listStarted, noteKeyTimes } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'

const DB = 'sqlite:clipboard.db'
const ROWS = 3000

// A history of a few thousand rows made before the search index existed: the program opens it, shows
// its cards, indexes it after its start, and its searches find exactly what the plain query does.
describe('a history from before the search index', () => {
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
    await invokeIn(desktop.list, 'plugin:sql|execute', {
      db: DB,
      query: `DROP TRIGGER clipboard_search_insert; DROP TRIGGER clipboard_search_delete; DROP TRIGGER clipboard_search_update;
              DROP TABLE clipboard_search; DROP TABLE clipboard_search_progress`,
      values: [],
    })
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

  test('is indexed after the start, and the index holds every row once', async () => {
    await waitFor('the index built', async () => (await select('SELECT indexed_to >= build_to AS built FROM clipboard_search_progress'))[0]?.built)
    const [{ n }] = await select("SELECT COUNT(*) AS n FROM clipboard_search WHERE clipboard_search MATCH '\"row\"'")
    assert.equal(n, ROWS)
    const checked = await invokeIn(list, 'plugin:sql|execute', { db: DB, query: "INSERT INTO clipboard_search (clipboard_search) VALUES ('integrity-check')", values: [] })
    assert.equal(checked.error, undefined)
  })

  test('the search box shows the rows and the total of the plain query', async () => {
    await noteKeyTimes(list)
    await list.hover('.nav-entry[data-key="数据"]')
    await list.click('.nav-row[data-key="搜索"]')
    await list.waitForSelector('#search-input')
    for (const word of ['quokka', '数据库', '50%', 'r_i', 'DATA', 'da']) {
      const plain = await select(
        "SELECT id FROM clipboard_items WHERE content LIKE $1 ESCAPE '\\' ORDER BY top_time DESC, copy_time DESC, id DESC",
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
