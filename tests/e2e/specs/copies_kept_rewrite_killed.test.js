// A journal written anew and killed before the new file takes its name: every copy it kept is in the
// one or the other, the next start stores them all, and neither file is left.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { executable, waitFor, withOutputOf } from '../support/program.js'
import { isRunning } from '../support/processes.js'
import { RENAME_CALLS, noStrace, threadsHeldOn, tracedHost } from '../support/stalledPaths.js'
import { copyRead, dataFolder, holdPage, journals, journalsHoldNothing, rowOfEveryCopyRead, startAgain } from '../support/keptCopies.js'

const JOURNAL = 'unstored_clipboard_changes.1.jsonl'
// Three of them pass the 256 MiB the journal keeps: the third lets the first go, and the journal,
// by then mostly of what it no longer keeps, is written anew.
const TEXT = 100_000_000

describe('a journal written anew', () => {
  test('killed with -9 while its new file is renamed over it: every copy it kept is a row after the next start, and nothing is left', { skip: noStrace }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-held-rename-'))
    // The program under strace, which holds the rename of the new file for five minutes. The first
    // run's journal is the first of its data folder, known only once the session is made.
    const wrapper = join(folder, 'stalling-program')
    writeFileSync(wrapper, `#!/bin/sh
exec strace -f -qq --seccomp-bpf -o /dev/null -P "$XDG_DATA_HOME/com.marn.Vellumine/${JOURNAL}.rewrite" -e trace=rename,renameat,renameat2 -e inject=rename,renameat,renameat2:delay_enter=300s '${executable}' "$@"
`)
    chmodSync(wrapper, 0o755)
    const desktop = await startDesktop({ program: wrapper })
    let next
    try {
      const { session, program, list } = desktop
      const journal = join(dataFolder(session), JOURNAL)
      await listStarted(list)
      await holdPage(list)
      const texts = Array.from({ length: 3 }, (_, i) => `copy ${i} `.padEnd(TEXT + i, 'r'))
      for (const text of texts) await copyRead(session, program, text)
      const host = tracedHost(program)
      await waitFor('the rename of the new file held', async () => threadsHeldOn(host, RENAME_CALLS, `${journal}.rewrite`) === 1).catch(
        withOutputOf(program),
      )
      // The first was let go for the bound, and said so; the others are each in one of the files.
      const output = program.output.join('')
      assert.ok(output.includes(`未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, ${TEXT} bytes`), 'the first let go')
      assert.ok(existsSync(journal) && existsSync(`${journal}.rewrite`))
      process.kill(host, 'SIGKILL')
      await waitFor('the program to end', async () => !isRunning(host))
      // strace may stay for its delay.
      program.child.kill('SIGKILL')
      await program.exited

      next = await startAgain(session)
      await rowOfEveryCopyRead(next.list, 'copy ', new Set(texts.slice(1).map((text) => text.length)))
      await waitFor('the journals emptied', async () => journalsHoldNothing(session))
      assert.equal(existsSync(`${journal}.rewrite`), false)
      assert.equal(existsSync(journal), false)
      // Nor after a clean end.
      await next.program.stop()
      assert.deepEqual(journals(session), [])
    } finally {
      await next?.program.stop()
      await desktop.stop()
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
