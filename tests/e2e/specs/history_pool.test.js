import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { openAboutWindow } from '../support/aboutWindow.js'
import { startDesktop } from '../support/desktop.js'
import { listStarted, noteKeyTimes } from '../support/listPage.js'
import { cpuTicksAt } from '../support/processes.js'
import { invokeIn, waitFor } from '../support/program.js'

const DB = 'sqlite:clipboard.db'
const GIVEN_UP = 'the statement was given up'
// A read of the history that never ends by itself.
const ENDLESS = 'WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) AS i FROM n WHERE i > (SELECT count(*) FROM tags)'
// Dashes, and a search for as many of them and an "x": tried at each of the row's 20 million places,
// the near miss takes SQLite a quarter of an hour, far past any wait of these tests.
const ROW_CHARS = 20_000_000
const RUN = '-'.repeat(40_000)
const messages = (page) => page.$$eval('.n-message__content', (all) => all.map((node) => node.textContent.trim()))

// The windows share the history: one window's statement that runs long holds up no other window's,
// and a page gives up what it no longer waits for.
describe('the history shared by the windows', () => {
  let desktop
  let list
  let other
  // Waits until the program has spent TICKS more of processor time than when it was called: the
  // statement it was just given is running.
  const running = async (ticks) => {
    const stat = `/proc/${desktop.program.child.pid}/stat`
    const from = cpuTicksAt(stat)
    return () => waitFor('the statement to run', async () => cpuTicksAt(stat) - from >= ticks)
  }
  // Starts a statement in PAGE that answers later: the answer, once there, is in window.answerOf[SLOT].
  const startIn = (page, slot, cmd, args) =>
    page.evaluate((slot, cmd, args) => {
      window.answerOf ??= {}
      window.__vellumine.invoke(cmd, args).then(
        (value) => (window.answerOf[slot] = { value }),
        (error) => (window.answerOf[slot] = { error: String(error) }),
      )
    }, slot, cmd, args)
  const answerOf = (page, slot) => page.evaluate((slot) => window.answerOf?.[slot], slot)

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    list = desktop.list
    await listStarted(list)
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    other = await openAboutWindow(desktop)
  })

  after(() => desktop?.stop())

  test("one window's long read holds neither another window's reads nor its writes, and its page gives it up", async () => {
    const ran = await running(50)
    await startIn(list, 'endless', 'plugin:sql|select', { db: DB, query: ENDLESS, values: [], giveUpKey: 'endless' })
    await ran()
    const before = await invokeIn(other, 'plugin:sql|select', { db: DB, query: 'SELECT count(*) AS n FROM tags', values: [] })
    const added = await invokeIn(other, 'plugin:sql|execute', {
      db: DB, query: 'INSERT INTO tags (name, color, created_at) VALUES ($1, $2, $3)', values: ['beside', '#336699', Date.now()],
    })
    assert.equal(added.rowsAffected, 1)
    assert.deepEqual(await invokeIn(other, 'plugin:sql|select', { db: DB, query: 'SELECT count(*) AS n FROM tags', values: [] }), [
      { n: before[0].n + 1 },
    ])
    assert.equal(await answerOf(list, 'endless'), undefined)

    // The give-up goes ahead of the page's calls that wait behind the long read.
    assert.equal(await invokeIn(list, 'give_up_statements', { key: 'endless' }), null)
    assert.deepEqual(await waitFor('the long read to answer', () => answerOf(list, 'endless')), { error: GIVEN_UP })
    assert.deepEqual(await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT 1 AS n', values: [] }), [{ n: 1 }])
  })

  test('a page that awaits nothing reads what it wrote just before, its answers in order', async () => {
    const seen = await other.evaluate(async (db) => {
      const invoke = window.__vellumine.invoke
      const answered = []
      const calls = []
      for (let i = 0; i < 50; i++) {
        calls.push(invoke('plugin:sql|execute', { db, query: 'INSERT INTO tags (name, color, created_at) VALUES ($1, $2, $3)', values: [`order ${i}`, '#000000', i] })
          .then(() => answered.push(`write ${i}`)))
        calls.push(invoke('plugin:sql|select', { db, query: 'SELECT name FROM tags WHERE name = $1', values: [`order ${i}`] })
          .then((rows) => answered.push(`read ${i}: ${rows.length}`)))
      }
      await Promise.all(calls)
      return answered
    }, DB)
    assert.deepEqual(seen, Array.from({ length: 50 }, (_, i) => [`write ${i}`, `read ${i}: 1`]).flat())
  })

  test("a near miss given up by the next key: that key's cards come, and no error reaches the user", async () => {
    const now = Date.now()
    const inserted = await invokeIn(list, 'plugin:sql|execute', {
      db: DB,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
              INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'short row ' || i, 20, $1 - 1000 - i, 'text' FROM n;
              INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES (printf('%.*c', $2, '-'), $2, $1, 'text')`,
      values: [now, ROW_CHARS],
    })
    const longRow = inserted.lastInsertId
    await noteKeyTimes(list)
    await list.hover('.nav-entry[data-key="数据"]')
    await list.click('.nav-row[data-key="搜索"]')
    await list.waitForSelector('#search-input')
    await list.$eval('#search-input', (input, text) => {
      input.value = text
      input.dispatchEvent(new Event('input', { bubbles: true }))
    }, RUN)
    const cards = () => list.$$eval('.clipboard-card', (all) => all.map((card) => Number(card.id)))
    await waitFor('the run of dashes found', async () => (await cards()).join() === String(longRow))

    const ran = await running(100)
    await list.focus('#search-input')
    await list.keyboard.press('End')
    await list.keyboard.type('x')
    await ran()
    await list.keyboard.press('Backspace')
    await waitFor('the cards of the last key', async () => {
      const total = await list.$eval('.clipboard-footer .total', (node) => node.textContent).catch(() => '')
      return (await cards()).join() === String(longRow) && /\b1\b/.test(total)
    })
    assert.deepEqual(await messages(list), [])
    assert.equal(desktop.program.output.join('').includes('获取剪贴板条目失败'), false)
    // The page's calls go on at once: nothing of the near miss holds its lane.
    assert.deepEqual(await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT 1 AS n', values: [] }), [{ n: 1 }])
  })
})
