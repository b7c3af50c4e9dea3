// What the program cannot read of a journal, and journals that are no files of its own, are set
// aside and said, never removed nor written; what it can read of them is stored.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, lstatSync, mkdirSync, readFileSync, readlinkSync, symlinkSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { waitFor, withOutputOf } from '../support/program.js'
import { dataFolder, journalLine, rowOfEveryCopyRead } from '../support/keptCopies.js'

const said = (program, words) => program.output.join('').includes(words)

describe('a journal this version cannot read', () => {
  test('one of a form it does not know and one with lines that are not JSON: set aside whole and said, what it can read stored', async () => {
    const prefix = `kept ${Math.random()} `
    const change = (i) => ({ content: prefix + 'k'.repeat(i), copy_time: Date.now() - 3_600_000 + i, type: 'text' })
    const unknownForm = [0, 1, 2].map((i) => `${JSON.stringify({ v: 2, entry: change(i) })}\n`).join('')
    const notJson = `${journalLine(20001, change(3))}not json at all\n{"id":20002,"chan\n${journalLine(20003, change(4))}`
    const files = { 'unstored_clipboard_changes.1.jsonl': unknownForm, 'unstored_clipboard_changes.2.jsonl': notJson }
    const desktop = await startDesktop({
      prepare: (session) => {
        mkdirSync(dataFolder(session), { recursive: true })
        for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dataFolder(session), name), bytes)
      },
    })
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      await rowOfEveryCopyRead(list, prefix, new Set([change(3), change(4)].map((kept) => kept.content.length)))
      for (const [name, bytes] of Object.entries(files)) {
        const aside = join(dataFolder(session), `${name}.unreadable`)
        const skipped = name.includes('.1.') ? 3 : 2
        await waitFor(`${name} set aside`, async () => said(program, `未存储剪贴板记录文件中有 ${skipped} 行无法读取，已跳过；文件已移至 ${aside}`)).catch(
          withOutputOf(program),
        )
        assert.equal(readFileSync(aside, 'utf8'), bytes, name)
        assert.equal(existsSync(join(dataFolder(session), name)), false, name)
      }
    } finally {
      await desktop.stop()
    }
  })
})

describe('a journal that is a link to a user\'s file', () => {
  test('with a copy planted beside that file under the name of a rewrite in place: the user\'s files stay as they were', async () => {
    const notes = '[{"type":"text","content":"the user\'s own notes"}]\n'
    const planted = 'planted beside the notes'
    let home
    const links = ['unstored_clipboard_changes.1.jsonl', 'unstored_clipboard_changes.json', 'unstored_clipboard_changes.2.jsonl.rewrite']
    const desktop = await startDesktop({
      prepare: (session) => {
        home = session.folders.home
        mkdirSync(dataFolder(session), { recursive: true })
        writeFileSync(join(home, 'notes.txt'), notes)
        writeFileSync(join(home, '.notes.txt.vellumine-rewrite'), planted)
        for (const link of links) symlinkSync(join(home, 'notes.txt'), join(dataFolder(session), link))
      },
    })
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      for (const link of links) {
        const aside = join(dataFolder(session), `${link}.unreadable`)
        await waitFor(`${link} set aside`, async () => said(program, `已移至 ${aside}: it is a link, not a regular file`)).catch(withOutputOf(program))
        assert.ok(lstatSync(aside).isSymbolicLink(), link)
        assert.equal(readlinkSync(aside), join(home, 'notes.txt'), link)
      }
      assert.equal(readFileSync(join(home, 'notes.txt'), 'utf8'), notes)
      assert.equal(readFileSync(join(home, '.notes.txt.vellumine-rewrite'), 'utf8'), planted)
    } finally {
      await desktop.stop()
    }
  })
})
