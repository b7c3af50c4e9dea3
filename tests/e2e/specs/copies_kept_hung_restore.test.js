// A data folder that stops answering while a start reads what the last run kept: the end does not
// wait for that read, and the journal stays as it was for the next start.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { waitFor, withOutputOf } from '../support/program.js'
import { READ_CALLS, endedBySigterm, noStrace, stallingProgram, threadsHeldOn } from '../support/stalledPaths.js'
import { dataFolder, journalLine, rowOfEveryCopyRead, startAgain } from '../support/keptCopies.js'

const JOURNAL = 'unstored_clipboard_changes.1.jsonl'

describe('a journal of the last run whose disk stops answering as a start reads it', () => {
  test('SIGTERM then: the program ends, the journal stays whole, and the next start stores what it kept', { skip: noStrace }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-hung-restore-'))
    const prefix = `kept by the last run ${Math.random()} `
    const kept = Array.from({ length: 3 }, (_, i) => ({ content: prefix + 'k'.repeat(i), copy_time: Date.now() - 60_000 + i, type: 'text' }))
    const lines = kept.map((change, i) => journalLine(20001 + i, change)).join('')
    let journal
    // Every read of the journal waits five minutes.
    const desktop = await startDesktop({
      program: join(folder, 'stalling-program'),
      prepare: (session) => {
        mkdirSync(dataFolder(session), { recursive: true })
        journal = join(dataFolder(session), JOURNAL)
        writeFileSync(journal, lines)
        stallingProgram(folder, [journal], 'read,pread64', { aside: true })
      },
    })
    let next
    try {
      const { session, program } = desktop
      const host = program.child.pid
      await waitFor('the journal held as it is read', async () => threadsHeldOn(host, READ_CALLS, journal) === 1).catch(withOutputOf(program))
      assert.deepEqual(await endedBySigterm(program), { code: 0, signal: null })
      assert.equal(readFileSync(journal, 'utf8'), lines)
      assert.deepEqual(readdirSync(dataFolder(session)).filter((name) => name.startsWith('unstored_clipboard_changes')), [JOURNAL])

      next = await startAgain(session)
      await rowOfEveryCopyRead(next.list, prefix, new Set(kept.map((change) => change.content.length)))
    } finally {
      await next?.program.stop()
      await desktop.stop()
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
