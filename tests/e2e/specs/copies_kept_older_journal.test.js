// A journal of copies an older version left unstored is stored whole at the next start, in order.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { waitFor } from '../support/program.js'
import { dataFolder, journalsHoldNothing, rowOfEveryCopyRead } from '../support/keptCopies.js'

describe('copies an earlier run kept', () => {
  test('a journal of 1,500 copies that an older version left is stored whole, in order, and then holds nothing', async () => {
    const prefix = `kept by an older version ${Math.random()} `
    const from = Date.now() - 3_600_000
    const kept = Array.from({ length: 1500 }, (_, i) => ({ content: prefix + 'k'.repeat(i), copy_time: from + i, type: 'text' }))
    const desktop = await startDesktop({
      prepare: (session) => {
        mkdirSync(dataFolder(session), { recursive: true })
        writeFileSync(join(dataFolder(session), 'unstored_clipboard_changes.json'), JSON.stringify(kept))
      },
    })
    try {
      const rows = await rowOfEveryCopyRead(desktop.list, prefix, new Set(kept.map((change) => change.content.length)))
      assert.deepEqual(rows.map((row) => row.copy_time), kept.map((change) => change.copy_time))
      await waitFor('the journals emptied', async () => journalsHoldNothing(desktop.session))
    } finally {
      await desktop.stop()
    }
  })
})
