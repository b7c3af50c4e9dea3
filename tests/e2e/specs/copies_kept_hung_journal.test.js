// A data folder that stops answering while the journal writes to it: the end does not wait for the
// writer, and its log names each copy it was handed and never wrote, by type and size.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { logLinesWith, waitFor, withOutputOf } from '../support/program.js'
import { WRITE_CALLS, endedBySigterm, noStrace, stallingProgram, threadsHeldOn } from '../support/stalledPaths.js'
import { copyRead, dataFolder, holdPage } from '../support/keptCopies.js'

const JOURNAL = 'unstored_clipboard_changes.1.jsonl'

describe('a journal whose disk stops answering as the program ends', () => {
  test('its first write held, two more copies handed to it, then SIGTERM: the program ends, and each copy is logged as given up with its type and size', { skip: noStrace }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-hung-journal-'))
    // Every write to the first run's journal waits five minutes; its name is known once the
    // session's folders are.
    const desktop = await startDesktop({
      program: join(folder, 'stalling-program'),
      prepare: (session) => stallingProgram(folder, [join(dataFolder(session), JOURNAL)], 'write,pwrite64,writev', { aside: true }),
    })
    try {
      const { session, program, list } = desktop
      const host = program.child.pid
      await listStarted(list)
      // The page stores nothing: every copy stays the journal's to keep.
      await holdPage(list)
      const texts = ['held ', 'queued one ', 'queued two, longer '].map((start) => `${start}${Math.random()}`)
      await copyRead(session, program, texts[0])
      await waitFor('the journal held at its first write', async () => threadsHeldOn(host, WRITE_CALLS, join(dataFolder(session), JOURNAL)) === 1).catch(
        withOutputOf(program),
      )
      for (const text of texts.slice(1)) await copyRead(session, program, text)

      assert.deepEqual(await endedBySigterm(program), { code: 0, signal: null })
      const givenUp = logLinesWith(program, '剪贴板变化: type')
      const bytes = texts.map((text) => Buffer.byteLength(text))
      assert.deepEqual(givenUp, [
        `程序退出，放弃尚未写入磁盘的剪贴板变化: type text, ${bytes[0]} bytes, being written`,
        `程序退出，放弃尚未写入磁盘的剪贴板变化: type text, ${bytes[1]} bytes`,
        `程序退出，放弃尚未写入磁盘的剪贴板变化: type text, ${bytes[2]} bytes`,
      ])
    } finally {
      await desktop.stop()
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
