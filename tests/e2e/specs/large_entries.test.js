import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { LARGE_ENTRIES, desktopWithLargeEntry, timeCallsWhileStarting } from '../support/largeEntries.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { HANG_MS } from '../support/bounds.js'

// The figure itself (100 ms is the aim) comes from `scripts/bench large`; here a call only has to
// be answered, so its bound is the one that tells a hang from a busy machine.
const ANSWER_BOUND_MS = HANG_MS

describe('the list window answers while its first page holds a very large entry', () => {
  for (const entry of LARGE_ENTRIES) {
    test(entry.name, async () => {
      const desktop = await desktopWithLargeEntry(entry)
      let program
      try {
        const timed = await timeCallsWhileStarting(desktop)
        program = timed.program
        assert.ok(timed.shown, 'the card shows')
        const slowest = Math.max(...timed.samples)
        console.log(`${entry.name}: ${timed.samples.length} calls, slowest ${Math.round(slowest)} ms`)
        assert.ok(slowest < ANSWER_BOUND_MS, `the slowest of ${timed.samples.length} calls took ${Math.round(slowest)} ms`)
        assert.equal(await timed.list.evaluate(() => document.querySelectorAll('.clipboard-card').length), 1)
      } finally {
        await program?.stop()
        await desktop.stop()
      }
    })
  }
})

test('deleting a 20 MB text sends no more than a few KB over the bridge', async () => {
  const desktop = await desktopWithLargeEntry(LARGE_ENTRIES.find((entry) => entry.key === 'text_20mb'))
  let program
  try {
    program = await startProgram(desktop.session)
    const list = await program.page('/list')
    await list.waitForSelector('.clipboard-card', { polling: 50 })
    // Count what reaches the page over the channel from here on: every answer and event.
    await list.evaluate(() => {
      const transport = window.qt.webChannelTransport
      const deliver = transport.onmessage
      window.__bridgeBytes = 0
      transport.onmessage = (message) => {
        window.__bridgeBytes += String(message.data).length
        deliver.call(transport, message)
      }
    })
    await list.$eval('.clipboard-card .delete-button', (button) => button.click())
    await waitFor('the card to go', async () => (await list.$$('.clipboard-card')).length === 0)
    await waitFor('the footer count', async () => (await list.$eval('.clipboard-footer', (node) => node.textContent)).includes('共 0 条'))
    const rows = await invokeIn(list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT COUNT(*) AS n FROM clipboard_items', values: [] })
    assert.deepEqual(rows, [{ n: 0 }])
    const bytes = await list.evaluate(() => window.__bridgeBytes)
    console.log(`deleting the 20 MB text: ${bytes} bytes reached the page`)
    assert.ok(bytes > 0 && bytes < 16 * 1024, `${bytes} bytes reached the page`)
  } finally {
    await program?.stop()
    await desktop.stop()
  }
})
