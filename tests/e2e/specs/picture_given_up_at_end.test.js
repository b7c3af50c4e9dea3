// A picture being saved into a folder that stopped answering as the program ends: the end does not
// wait for it, its log names the picture it gives up, and the next start removes what the save left.
// One that is saved after all once the end has handed the copies over for the next start is given
// up with its size, and leaves no picture that no row names.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, logLinesWith, waitFor, withOutputOf } from '../support/program.js'
import { RENAME_CALLS, endedBySigterm, holdPaths, noStrace, stallingProgram, threadsHeldOn } from '../support/stalledPaths.js'
import { copyRead, holdPage, rowOfEveryCopyRead, startAgain } from '../support/keptCopies.js'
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

      assert.deepEqual(await endedBySigterm(program), { code: 0, signal: null })
      const givenUp = logLinesWith(program, '放弃未完成的剪贴板变化')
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

  test('held at its move until the end has handed the copies over, then saved: logged as given up with its size, and no picture is left without a row after the next start', { skip: noStrace }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-late-picture-'))
    const pictures = join(folder, 'pictures')
    mkdirSync(pictures)
    const desktop = await startDesktop({ settings: { enableImageSave: true, imageBasePath: pictures } })
    let next
    try {
      const { session, program, list } = desktop
      const host = program.child.pid
      await listStarted(list)
      // A copy the page does not store: the end hands it over for the next start, and says so.
      await holdPage(list)
      const text = `kept beside the picture ${Math.random()}`
      await copyRead(session, program, text)
      const moves = await holdPaths(host, [], 'renameat2')
      let part, bytes
      try {
        await copyToClipboard(session, readFileSync(new URL('../fixtures/dot.png', import.meta.url)), 'image/png')
        part = await waitFor('the picture held at its move', async () =>
          partFiles(pictures).find((name) => threadsHeldOn(host, RENAME_CALLS, join(pictures, name)) > 0),
        ).catch(withOutputOf(program))
        // Whole beside its name.
        bytes = statSync(join(pictures, part)).size
        program.child.kill('SIGTERM')
        await waitFor('the copies handed over', async () => logLinesWith(program, '条剪贴板变化已保留').length > 0).catch(withOutputOf(program))
      } finally {
        // The folder answers again: the save goes on, the end still waiting for its watcher.
        await moves.release()
      }
      assert.deepEqual(await program.exited, { code: 0, signal: null })
      const picture = join(pictures, /^\.(.*\.jpg)\./.exec(part)[1])
      assert.deepEqual(logLinesWith(program, '剪贴板变化: type image'), [
        `程序正在退出，不再保留剪贴板变化: type image, 3 x 2 pixels, ${bytes} bytes, saved as ${picture}, removed`,
      ])
      assert.deepEqual(readdirSync(pictures), [])

      next = await startAgain(session)
      await rowOfEveryCopyRead(next.list, text, new Set([text.length]))
      const images = await invokeIn(next.list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: "SELECT file_path FROM clipboard_items WHERE type = 'image'", values: [] })
      assert.deepEqual(images, [])
      assert.deepEqual(readdirSync(pictures), [])
    } finally {
      await next?.program.stop()
      await desktop.stop()
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
