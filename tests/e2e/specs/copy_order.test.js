// The newest copy is listed first: after a copy of something else, after the clock was set back
// before a start or during a session, above a row stamped in a year no clock has reached, and above
// what a start restored; and no stored time changes because of the clock.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copiesRead, copyToClipboard } from '../support/xclip.js'
import { holdPage } from '../support/keptCopies.js'
import { shiftedClock } from '../support/helpers.js'

const HOUR = 3_600_000
const DAY = 24 * HOUR

// The history newest first, in the list's own order.
const history = (page) =>
  invokeIn(page, 'plugin:sql|select', {
    db: 'sqlite:clipboard.db',
    query: 'SELECT id, substr(content, 1, 60) AS head, copy_time FROM clipboard_items ORDER BY copy_order DESC, copy_time DESC, id DESC',
    values: [],
  }).then((answer) => (Array.isArray(answer) ? answer : []))

// The head of the first card: what the list shows on top, and what Ctrl+Alt+1 pastes.
const firstCard = (list) => list.$eval('.clipboard-card .text-content', (node) => node.textContent).catch(() => '')
// The heads of the cards, top first.
const cards = (list) => list.$$eval('.clipboard-card .text-content', (nodes) => nodes.map((node) => node.textContent)).catch(() => [])

// The program started again in SESSION (with ENV), its list page started.
async function startAgain(session, env = {}) {
  const program = await startProgram(session, { env })
  const list = await program.page('/list')
  await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
  await listStarted(list)
  return { program, list }
}

// Copies TEXT and waits until it is a row of PAGE; answers the history, newest first.
async function copyAndStore(session, page, text) {
  await copyToClipboard(session, text)
  return waitFor(`${JSON.stringify(text)} stored`, async () => {
    const found = await history(page)
    return found.some((row) => row.head === text) ? found : undefined
  })
}

describe('the newest copy is listed first', () => {
  test('A, B, A with a large A still being stored: A is listed newest, its row refreshed', async () => {
    const desktop = await startDesktop({ settings: { autoHideWindow: false } })
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      const a = `large A ${Math.random()}\n` + 'a line of the large copy\n'.repeat(800_000)
      const b = `small B ${Math.random()}`
      // One, then the other, then the first again, each once the host has read the one before: a
      // copy replaced before the host reads it was never seen, at any pace. The page is still
      // storing the large A when B and A come.
      for (const [i, text] of [a, b, a].entries()) {
        await copyToClipboard(session, text)
        await waitFor(`copy ${i + 1} read`, async () => copiesRead(program) === i + 1)
      }
      const aHead = a.slice(0, 60)
      const rows = await waitFor('A refreshed after B', async () => {
        const found = await history(list)
        return found.length === 2 && found[0].head === aHead && found[1].head === b ? found : undefined
      })
      assert.ok(rows[0].copy_time > rows[1].copy_time)
      await waitFor('A as the first card', async () => (await firstCard(list)).startsWith(aHead.trim().split('\n')[0]))
      assert.equal(desktop.program.output.join('').includes('触发重复复制'), false, 'no copy was taken for a repeat')
    } finally {
      await desktop.stop()
    }
  })

  test('a copy after the clock was set back is listed first and kept with a full history', async () => {
    const desktop = await startDesktop({ settings: { maxHistoryItems: 3 } })
    let again
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      // Copied while the clock ran an hour ahead, as before a dual-boot machine's time sync.
      const ahead = Date.now() + 3_600_000
      for (let i = 0; i < 3; i++) {
        await invokeIn(list, 'plugin:sql|execute', {
          db: 'sqlite:clipboard.db',
          query: "INSERT INTO clipboard_items (content, copy_time, type, chars) VALUES ($1, $2, 'text', 20)",
          values: [`copied ahead ${i}`, ahead + i * 1000],
        })
      }
      program.child.kill('SIGTERM')
      await program.exited
      again = await startProgram(session)
      const next = await again.page('/list')
      await next.waitForFunction(() => !!window.__vellumine, { polling: 50 })
      await listStarted(next)

      const now = `copied with the clock set right ${Math.random()}`
      await copyToClipboard(session, now)
      const rows = await waitFor('the new copy stored and the history trimmed', async () => {
        const found = await history(next)
        return found.some((row) => row.head === now) && found.length <= 3 ? found : undefined
      })
      assert.deepEqual(rows.map((row) => row.head), [now, 'copied ahead 2', 'copied ahead 1'])
      await waitFor('the new copy as the first card', async () => (await firstCard(next)) === now)
    } finally {
      await again?.stop()
      await desktop.stop()
    }
  })

  test('rows stamped 9999-12-31 and 2^53 ms keep their stamps: later copies are listed first, with the times they were read at', async () => {
    const desktop = await startDesktop()
    let again
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      for (const [content, copyTime] of [['stamped in the year 9999', 253_402_300_799_000], ['stamped at 2^53 ms', 2 ** 53]]) {
        await invokeIn(list, 'plugin:sql|execute', {
          db: 'sqlite:clipboard.db',
          query: "INSERT INTO clipboard_items (content, copy_time, type, chars) VALUES ($1, $2, 'text', 20)",
          values: [content, copyTime],
        })
      }
      program.child.kill('SIGTERM')
      await program.exited
      again = await startAgain(session)

      const before = Date.now()
      const first = `copied after them ${Math.random()}`
      const second = `and copied next ${Math.random()}`
      await copyAndStore(session, again.list, first)
      const rows = await copyAndStore(session, again.list, second)
      const after = Date.now()
      assert.deepEqual(rows.slice(0, 2).map((row) => row.head), [second, first])
      assert.ok(before <= rows[1].copy_time && rows[1].copy_time <= rows[0].copy_time && rows[0].copy_time <= after, JSON.stringify(rows))
      // The rows stamped far ahead stay below them, with the times they were stamped with.
      assert.deepEqual(
        rows.slice(2).map((row) => [row.head, row.copy_time]),
        [['stamped at 2^53 ms', 2 ** 53], ['stamped in the year 9999', 253_402_300_799_000]],
      )
      await waitFor('the last copy as the first card', async () => (await firstCard(again.list)) === second)
    } finally {
      await again?.program.stop()
      await desktop.stop()
    }
  })

  test('a copy an earlier run kept, stamped before the clock was set back an hour: a copy made after the start is listed above it', async () => {
    const kept = `kept before the clock was set back ${Math.random()}`
    const desktop = await startDesktop({
      prepare: (session) => {
        const folder = join(session.folders.data, 'com.marn.Vellumine')
        mkdirSync(folder, { recursive: true })
        const change = { content: kept, copy_time: Date.now() + 3_600_000, type: 'text' }
        writeFileSync(join(folder, 'unstored_clipboard_changes.json'), JSON.stringify([change]))
      },
    })
    try {
      const { session, list } = desktop
      await listStarted(list)
      await waitFor('the kept copy stored', async () => (await history(list)).some((row) => row.head === kept))
      const now = `copied after the start ${Math.random()}`
      const rows = await copyAndStore(session, list, now)
      assert.deepEqual(rows.map((row) => row.head), [now, kept])
    } finally {
      await desktop.stop()
    }
  })

  test('A, B, A of a file list all in hand at once, as behind a busy database: one row of each, A listed newest', async () => {
    const desktop = await startDesktop()
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      const uris = (...names) => names.map((name) => `file://${join(session.root, name)}`).join('\r\n') + '\r\n'
      // The page runs nothing until all three are read: their checks and inserts then overlap.
      const release = await holdPage(list)
      for (const [i, files] of [uris('a.txt', 'b.txt'), uris('c.txt'), uris('a.txt', 'b.txt')].entries()) {
        await copyToClipboard(session, files, 'text/uri-list')
        await waitFor(`copy ${i + 1} read`, async () => copiesRead(program) === i + 1)
      }
      await release()
      const rows = await waitFor('the file lists stored', async () => {
        const found = await invokeIn(list, 'plugin:sql|select', {
          db: 'sqlite:clipboard.db',
          query: 'SELECT file_path, copy_time FROM clipboard_items ORDER BY copy_time DESC',
          values: [],
        })
        // Each of the three handed on: the last A refreshed its row, or made a second one.
        const handedOn = program.output.join('').split('剪贴板内容保存完成，更新复制状态').length - 1
        return Array.isArray(found) && handedOn >= 3 ? found : undefined
      })
      assert.deepEqual(rows.map((row) => JSON.parse(row.file_path).map((path) => path.split('/').at(-1))), [['a.txt', 'b.txt'], ['c.txt']])
    } finally {
      await desktop.stop()
    }
  })
  test('the clock set back three days with no copy yet this session: the next copy is listed first, at the time the clock says', async () => {
    const clock = shiftedClock()
    const desktop = await startDesktop({ env: clock.env })
    let again
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      // Copied yesterday and an hour ago, in an earlier run.
      for (const [text, ago] of [['copied yesterday', DAY], ['copied an hour ago', HOUR]]) {
        clock.set(-ago)
        await copyAndStore(session, list, text)
      }
      clock.set(0)
      await program.stop()
      again = await startAgain(session, clock.env)

      clock.set(-3 * DAY)
      // The page reads the clock that was set too.
      assert.ok(Math.abs((await again.list.evaluate(() => Date.now())) - (Date.now() - 3 * DAY)) < HOUR)
      const text = `copied with the clock three days back ${Math.random()}`
      const before = Date.now() - 3 * DAY
      const rows = await copyAndStore(session, again.list, text)
      const after = Date.now() - 3 * DAY
      assert.deepEqual(rows.map((row) => row.head), [text, 'copied an hour ago', 'copied yesterday'])
      assert.ok(before <= rows[0].copy_time && rows[0].copy_time <= after, JSON.stringify(rows))
      await waitFor('the new copy as the first card', async () => (await firstCard(again.list)) === text)
    } finally {
      await again?.program.stop()
      await desktop.stop()
      clock.remove()
    }
  })

  test('the clock two days behind at a start, then right again: every stored time unchanged, the copies in the order they were made', async () => {
    const clock = shiftedClock()
    const desktop = await startDesktop({ env: clock.env })
    const runs = []
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      // The copies newest first, and the time each was stored with.
      const made = []
      const storedAt = {}
      // Copies TEXTS in PAGE one after the other; answers the history, newest first, once all are rows.
      const copyAll = async (page, texts) => {
        let rows
        for (const text of texts) {
          rows = await copyAndStore(session, page, text)
          made.unshift(text)
          storedAt[text] = rows.find((row) => row.head === text).copy_time
        }
        return rows
      }
      await copyAll(list, ['copied with the clock right', 'and next'])
      await program.stop()

      clock.set(-2 * DAY)
      const behind = await startAgain(session, clock.env)
      runs.push(behind)
      const beforeBehind = Date.now() - 2 * DAY
      const stamped = await copyAll(behind.list, ['copied two days behind', 'and next, still behind'])
      assert.deepEqual(stamped.map((row) => row.head), made)
      // Each has the time the clock said, and the copies before the start keep theirs.
      assert.ok(stamped.slice(0, 2).every((row) => beforeBehind <= row.copy_time && row.copy_time <= Date.now() - 2 * DAY), JSON.stringify(stamped))
      const timesOf = (rows) => Object.fromEntries(rows.map((row) => [row.head, row.copy_time]))
      assert.deepEqual(timesOf(stamped), storedAt)

      // Set right during the session, then a start with the clock right.
      clock.set(0)
      await copyAll(behind.list, ['copied once the clock was right'])
      await behind.program.stop()
      const right = await startAgain(session, clock.env)
      runs.push(right)
      const rows = await copyAll(right.list, ['copied after the next start'])

      assert.deepEqual(rows.map((row) => row.head), made)
      assert.deepEqual(timesOf(rows), storedAt)
      await waitFor('the cards in the order the copies were made', async () => {
        const shown = await cards(right.list)
        return shown.length === made.length && shown.every((head, i) => head === made[i])
      })
    } finally {
      for (const run of runs) await run.program.stop()
      await desktop.stop()
      clock.remove()
    }
  })
})
