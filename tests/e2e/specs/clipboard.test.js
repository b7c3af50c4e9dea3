import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, existsSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { waitFor, invokeIn } from '../support/program.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))

describe('clipboard watching and writing', () => {
  let desktop
  let session
  let list

  before(async () => {
    desktop = await startDesktop({ settings: { enableImageSave: true } })
    ;({ session, list } = desktop)
    await list.evaluate(() => {
      window.changes = []
      window.__vellumine.listen('clipboard-change', (event) => window.changes.push(event.payload))
    })
  })

  after(() => desktop?.stop())

  // The next change, without the time and number it carries: the time the watcher read it, after
  // the copy, and a number after the last change's.
  let copiedAt = Date.now()
  let lastChangeId = 0
  const nextChange = async () => {
    const { copy_time: copyTime, change_id: changeId, ...change } = await waitFor('a clipboard change', () =>
      list.evaluate(() => window.changes.shift()),
    )
    assert.ok(copyTime >= copiedAt && copyTime <= Date.now(), `read at ${copyTime}, copied at ${copiedAt}`)
    assert.ok(changeId > lastChangeId, `change ${changeId} after ${lastChangeId}`)
    copiedAt = Date.now()
    lastChangeId = changeId
    return change
  }

  test('the watcher is on after the start', async () => {
    assert.equal(await invokeIn(list, 'is_listening'), true)
  })

  test('copied text, a file list and a picture each raise their change', async () => {
    await copyToClipboard(session, 'héllo <b>world</b>\n')
    assert.deepEqual(await nextChange(), { content: 'héllo <b>world</b>\n', type: 'text' })

    const files = [join(session.root, 'a "quoted" file.txt'), join(session.root, 'ünï.png')]
    const uriList = files.map((f) => `file://${encodeURI(f).replace(/"/g, '%22')}`).join('\r\n') + '\r\n'
    await copyToClipboard(session, uriList, 'text/uri-list')
    assert.deepEqual(await nextChange(), { file_path: JSON.stringify(files), type: 'file' })

    await copyToClipboard(session, readFileSync(join(fixtures, 'dot.png')), 'image/png')
    const image = await nextChange()
    assert.equal(image.type, 'image')
    assert.match(image.file_path, /\/com\.marn\.Vellumine\/images\/Vellumine_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}\.jpg$/)
    assert.ok(existsSync(image.file_path))
    assert.deepEqual([...readFileSync(image.file_path).subarray(0, 3)], [0xff, 0xd8, 0xff])
    // Copied in the first seconds of a start, before the list page stored the folder setting: the
    // picture is where the ones after it go.
    const settingsFile = join(session.folders.data, 'com.marn.Vellumine', 'settings.json')
    const folder = await waitFor('the folder setting', async () => JSON.parse(readFileSync(settingsFile, 'utf8')).imageBasePath)
    assert.equal(dirname(image.file_path), folder)
  })

  test('write_to_clipboard content reads back, and comes back through the watcher', async () => {
    assert.equal(await invokeIn(list, 'write_to_clipboard', { content: 'from the history 📋', format: 'text' }), true)
    assert.equal(String(await readClipboard(session)), 'from the history 📋')
    assert.deepEqual(await nextChange(), { content: 'from the history 📋', type: 'text' })

    const paths = ['/tmp/one file.txt', '/tmp/two.txt']
    assert.equal(await invokeIn(list, 'write_to_clipboard', { content: JSON.stringify(paths), format: 'files' }), true)
    const uris = String(await readClipboard(session, 'text/uri-list')).trim().split(/\r?\n/)
    assert.deepEqual(uris, ['file:///tmp/one%20file.txt', 'file:///tmp/two.txt'])
    assert.match(String(await readClipboard(session, 'x-special/gnome-copied-files')), /^copy\nfile:\/\/\/tmp\/one%20file\.txt\n/)
    assert.deepEqual(await nextChange(), { file_path: JSON.stringify(paths), type: 'file' })

    assert.equal(await invokeIn(list, 'write_to_clipboard', { content: 'x', format: 'Text' }), false)
    assert.equal(await invokeIn(list, 'write_to_clipboard', { content: 'not json', format: 'files' }), false)
  })
})
