// One copy past the bound of what the journal keeps costs only itself: the copies not yet stored
// beside it are rows after the next start, however the program ended.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { waitFor, withOutputOf } from '../support/program.js'
import {
  allOnDisk,
  copyRead,
  dataFolder,
  holdPage,
  journalLine,
  rowOfEveryCopyRead,
  rowsLike,
  startAgain,
} from '../support/keptCopies.js'

// Past the 256 MiB the journal keeps at most, and the bytes the delivery holds.
const LARGE = 270_000_000
const refused = '剪贴板变化过大，不为下次启动保留'
const droppedOldest = '不再为下次启动保留最早的'
const said = (program, words) => program.output.join('').includes(words)

// How many changes the journal FILE keeps that it does not say are stored.
function unstoredIn(file) {
  const kept = new Set()
  for (const line of readFileSync(file, 'utf8').split('\n').filter(Boolean)) {
    const parsed = JSON.parse(line)
    if ('change' in parsed) kept.add(parsed.id)
    if ('stored' in parsed) kept.delete(parsed.stored)
  }
  return kept.size
}

// Copies the large text and waits until the journal has refused it.
async function copyPastTheBound(session, program) {
  await copyRead(session, program, 'l'.repeat(LARGE))
  await waitFor('the large copy refused by the journal', async () => said(program, refused)).catch(withOutputOf(program))
  assert.equal(said(program, droppedOldest), false, 'no other copy was let go for it')
}

describe('one copy past the bound of what the journal keeps', () => {
  const ends = [
    ['SIGTERM', async (program) => {
      program.child.kill('SIGTERM')
      assert.deepEqual(await program.exited, { code: 0, signal: null })
    }],
    ['kill -9', async (program) => {
      program.child.kill('SIGKILL')
      await program.exited
    }],
  ]
  for (const [name, end] of ends) {
    test(`after five small copies not yet stored, then ${name}: the five are rows after the next start`, async () => {
      const desktop = await startDesktop()
      let next
      try {
        const { session, program, list } = desktop
        await listStarted(list)
        await holdPage(list)
        const prefix = `small ${Math.random()} `
        const texts = Array.from({ length: 5 }, (_, i) => prefix + 's'.repeat(i))
        for (const text of texts) await copyRead(session, program, text)
        await waitFor('the five on disk', async () => allOnDisk(session, texts)).catch(withOutputOf(program))
        await copyPastTheBound(session, program)
        await end(program)

        next = await startAgain(session)
        await rowOfEveryCopyRead(next.list, prefix, new Set(texts.map((text) => text.length)))
      } finally {
        await next?.program.stop()
        await desktop.stop()
      }
    })
  }

  test('while a start stores a journal of 1,500 copies, then kill -9: the 1,500 are rows after the next start', async () => {
    const prefix = `kept by the last run ${Math.random()} `
    const from = Date.now() - 3_600_000
    const kept = Array.from({ length: 1500 }, (_, i) => ({ content: prefix + 'k'.repeat(i), copy_time: from + i, type: 'text' }))
    const desktop = await startDesktop({
      prepare: (session) => {
        mkdirSync(dataFolder(session), { recursive: true })
        writeFileSync(join(dataFolder(session), 'unstored_clipboard_changes.1.jsonl'), kept.map((change, i) => journalLine(20001 + i, change)).join(''))
      },
    })
    let next
    try {
      const { session, program, list } = desktop
      // Stopped while it stores them: the rest stay unstored.
      await waitFor('the first restored copy stored', async () => (await rowsLike(list, prefix)).length > 0).catch(withOutputOf(program))
      await holdPage(list)
      await copyPastTheBound(session, program)
      // This run's journal still keeps those the page had not said it stored.
      const unstored = unstoredIn(join(dataFolder(session), 'unstored_clipboard_changes.2.jsonl'))
      assert.ok(unstored > 0, `${unstored} of 1,500 kept unstored`)
      program.child.kill('SIGKILL')
      await program.exited

      next = await startAgain(session)
      const rows = await rowOfEveryCopyRead(next.list, prefix, new Set(kept.map((change) => change.content.length)))
      assert.deepEqual(rows.map((row) => row.copy_time), kept.map((change) => change.copy_time))
    } finally {
      await next?.program.stop()
      await desktop.stop()
    }
  })
})
