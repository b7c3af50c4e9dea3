// The newest copy is listed first: after a copy of something else, and after the clock was set back.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const history = (page) =>
  invokeIn(page, 'plugin:sql|select', {
    db: 'sqlite:clipboard.db',
    query: 'SELECT id, substr(content, 1, 60) AS head, copy_time FROM clipboard_items ORDER BY copy_time DESC',
    values: [],
  }).then((answer) => (Array.isArray(answer) ? answer : []))

// The head of the first card: what the list shows on top, and what Ctrl+Alt+1 pastes.
const firstCard = (list) => list.$eval('.clipboard-card .text-content', (node) => node.textContent).catch(() => '')

describe('the newest copy is listed first', () => {
  test('A, B, A with a large A still being stored: A is listed newest, its row refreshed', async () => {
    const desktop = await startDesktop({ settings: { autoHideWindow: false } })
    try {
      const { session, list } = desktop
      await listStarted(list)
      const a = `large A ${Math.random()}\n` + 'a line of the large copy\n'.repeat(800_000)
      const b = `small B ${Math.random()}`
      // The pace of a user copying one, then the other, then the first again.
      await copyToClipboard(session, a)
      await sleep(300)
      await copyToClipboard(session, b)
      await sleep(300)
      await copyToClipboard(session, a)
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
})
