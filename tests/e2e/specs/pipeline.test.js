import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copiesRead, copyToClipboard } from '../support/xclip.js'
import { listStarted } from '../support/listPage.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))

describe('every copy becomes one stored row', () => {
  let desktop
  let session
  let list
  let server
  let port

  before(async () => {
    server = createServer((request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' })
      response.end('<html><head><title>  Local page  </title></head><body>hi</body></html>')
    })
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    port = server.address().port
    desktop = await startDesktop({ settings: { enableImageSave: true }, env: { no_proxy: '127.0.0.1', NO_PROXY: '127.0.0.1' } })
    ;({ session, list } = desktop)
    await list.waitForSelector('#app [data-page="list"]')
    await waitFor('the watcher', () => invokeIn(list, 'is_listening'))
  })

  after(async () => {
    await desktop?.stop()
    server?.close()
  })

  const rows = () => invokeIn(list, 'plugin:sql|select', {
    db: 'sqlite:clipboard.db',
    query: 'SELECT id, type, content, link_title, file_path, copy_time FROM clipboard_items ORDER BY id',
    values: [],
  }).then((answer) => (Array.isArray(answer) ? answer : []))

  const rowCount = async (expected) => waitFor(`${expected} rows`, async () => {
    const found = await rows()
    return found.length === expected ? found : undefined
  })

  test('text, a link, code, a file list and a picture each land as one row of their type', async () => {
    // The list page hears copies once its start has run.
    await listStarted(list)
    await copyToClipboard(session, 'plain words to keep')
    await rowCount(1)
    await copyToClipboard(session, `http://127.0.0.1:${port}/page`)
    await rowCount(2)
    await copyToClipboard(session, 'function add(a, b) {\n  return a + b;\n}\nconst total = add(1, 2);\n')
    await rowCount(3)
    const file = join(session.root, 'notes.txt')
    writeFileSync(file, 'x')
    await copyToClipboard(session, `file://${file}\r\n`, 'text/uri-list')
    await rowCount(4)
    await copyToClipboard(session, readFileSync(join(fixtures, 'dot.png')), 'image/png')
    const stored = await rowCount(5)

    assert.deepEqual(stored.map((row) => row.type), ['text', 'link', 'code', 'file', 'image'])
    assert.equal(stored[1].link_title, 'Local page')
    assert.equal(stored[3].file_path, JSON.stringify([file]))
    assert.match(stored[4].file_path, /Vellumine_.*\.jpg$/)
  })

  test('copying the same text again leaves one row with a newer copy time', async () => {
    const before = (await rows()).find((row) => row.content === 'plain words to keep')
    await copyToClipboard(session, 'something in between')
    await rowCount(6)
    await copyToClipboard(session, 'plain words to keep')
    await waitFor('the refreshed time', async () => {
      const again = (await rows()).filter((row) => row.content === 'plain words to keep')
      return again.length === 1 && again[0].copy_time > before.copy_time
    })
    assert.equal((await rows()).length, 6)
  })

  test('copies made quickly while the window is hidden each become one card, in order', async () => {
    assert.equal(await list.evaluate(() => document.visibilityState), 'visible', 'the hidden list page runs as if shown')
    const texts = [1, 2, 3, 4, 5, 6].map((n) => `hidden copy ${n}`)
    for (const text of texts) {
      const read = copiesRead(desktop.program)
      await copyToClipboard(session, text)
      // The next copy comes as soon as the watcher has read this one (a clipboard holds one copy at a
      // time), while the page may still be storing those before.
      await waitFor(`the watcher to read ${text}`, async () => copiesRead(desktop.program) > read)
    }
    // Copied again right after a different text: a refresh of its time, not a repeat to drop.
    await copyToClipboard(session, texts[2])
    const expected = [texts[2], texts[5], texts[4], texts[3], texts[1], texts[0]]
    const cards = () => list.evaluate(() =>
      [...document.querySelectorAll('.clipboard-card')].map((card) => card.querySelector('.text-content')?.textContent ?? ''))
    const shown = await waitFor('the six cards', async () => {
      const found = (await cards()).filter((text) => text.startsWith('hidden copy'))
      return found.length === 6 && found[0] === texts[2] ? found : undefined
    }).catch(async () => (await cards()).filter((text) => text.startsWith('hidden copy')))
    assert.deepEqual(shown, expected)
    const stored = (await rows()).filter((row) => row.content?.startsWith('hidden copy'))
    assert.equal(stored.length, 6)
    const third = stored.find((row) => row.content === texts[2])
    assert.ok(stored.every((row) => row === third || row.copy_time < third.copy_time), 'the repeated copy has the newest time')
  })
})
