import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { LARGE_ENTRIES, desktopWithLargeEntry, timeCallsWhileStarting } from '../support/largeEntries.js'

// The figure itself (100 ms is the aim) comes from `scripts/bench large`; this bound only catches a
// page that stops answering, without failing on a busy machine.
const ANSWER_BOUND_MS = 3000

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
