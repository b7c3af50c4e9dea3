// A picture being saved into a folder that stopped answering as the program ends: the end does not
// wait for it, its log names the picture it gives up, and the next start removes what the save left.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { waitFor, withOutputOf } from '../support/program.js'
import { isRunning } from '../support/processes.js'
import { RENAME_CALLS, noStrace, stallingProgram, threadsHeldOn, tracerOf } from '../support/stalledPaths.js'
import { startAgain } from '../support/keptCopies.js'
import { copyToClipboard } from '../support/xclip.js'

const partFiles = (folder) => readdirSync(folder).filter((name) => name.endsWith('.part'))

describe('a picture being saved as the program ends', () => {
  test('held at its move into a folder that stopped answering, then SIGTERM: the program ends, the picture is logged as given up with its type and size, and the next start removes its part file', { skip: noStrace }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-held-picture-'))
    const pictures = join(folder, 'pictures')
    mkdirSync(pictures)
    // Every move to a free name waits five minutes: the picture's bytes are whole beside its name.
    const desktop = await startDesktop({
      program: stallingProgram(folder, [], 'renameat2', { aside: true }),
      settings: { enableImageSave: true, imageBasePath: pictures },
    })
    let next
    try {
      const { session, program, list } = desktop
      const host = program.child.pid
      await listStarted(list)
      await copyToClipboard(session, readFileSync(new URL('../fixtures/dot.png', import.meta.url)), 'image/png')
      const part = await waitFor('the picture held at its move', async () =>
        partFiles(pictures).find((name) => threadsHeldOn(host, RENAME_CALLS, join(pictures, name)) > 0),
      ).catch(withOutputOf(program))

      const tracer = tracerOf(host)
      program.child.kill('SIGTERM')
      await waitFor('the program to end', async () => !isRunning(host)).catch(withOutputOf(program))
      // strace stays until its delay is over, holding the thread it stopped: gone, it lets the
      // process be reaped.
      process.kill(tracer, 'SIGKILL')
      assert.deepEqual(await program.exited, { code: 0, signal: null })
      const givenUp = program.output
        .join('')
        .split('\n')
        .filter((line) => line.includes('放弃未完成的剪贴板变化'))
        .map((line) => line.replace(/^.*?\] /, ''))
      // The fixture is 3 x 2; the part file is the picture's name with the writer's marks around it.
      const picture = join(pictures, /^\.(.*\.jpg)\./.exec(part)[1])
      assert.deepEqual(givenUp, [`程序退出，放弃未完成的剪贴板变化: type image, 3 x 2 pixels, being saved as ${picture}`])
      assert.deepEqual(partFiles(pictures), [part])

      // Nothing is copied now: the start alone takes it away.
      next = await startAgain(session)
      await waitFor('the part file gone', async () => partFiles(pictures).length === 0).catch(withOutputOf(next.program))
    } finally {
      await next?.program.stop()
      await desktop.stop()
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
