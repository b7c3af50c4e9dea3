// Large texts through the real bridge: calls dispatched in the order the page made them, every
// character kept across the pieces and parts they travel in, held messages only for their own page,
// and what the host holds bounded.
import { createServer } from 'node:http'
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'
import { invokeIn, waitFor } from '../support/program.js'
import { cancelFileDialog } from '../support/fileDialog.js'
import { windowsNamed } from '../support/x11Windows.js'

// How the bridge cuts what it carries: a page sends pieces of this many UTF-16 units, the host
// answers in parts of at most this many bytes, cut before a character's first byte.
const PIECE_UNITS = 64 * 1024
const PART_BYTES = 1024 * 1024
const MIB = 1024 * 1024

// UNITS characters with a U+FEFF first in every piece a page sends and in every part the host
// answers; 'a' elsewhere. FIRST stands at the very start.
function markedText(units, first = '\ufeff') {
  const chars = []
  let bytes = 0
  let nextCut = PART_BYTES
  for (let unit = 0; unit < units; unit++) {
    let char = unit % PIECE_UNITS === 0 || bytes === nextCut ? '\ufeff' : 'a'
    if (unit === 0) char = first
    const size = Buffer.byteLength(char)
    // The part the host cuts here starts with this character.
    if (bytes <= nextCut && nextCut < bytes + size) nextCut = bytes + PART_BYTES
    chars.push(char)
    bytes += size
  }
  return chars.join('')
}

const marks = (text) => text.split('\ufeff').length - 1

// Requests for held messages wait in the page until let go; the ticket names they ask for are kept.
function holdFetches(page) {
  return page.evaluate(() => {
    window.heldUrls = []
    window.heldSends = []
    const open = XMLHttpRequest.prototype.open
    const send = XMLHttpRequest.prototype.send
    XMLHttpRequest.prototype.open = function (method, url) {
      this.heldUrl = String(url)
      return open.apply(this, arguments)
    }
    XMLHttpRequest.prototype.send = function () {
      if (!this.heldUrl.includes('/host-message/')) return send.apply(this, arguments)
      window.heldUrls.push(this.heldUrl)
      window.heldSends.push(() => send.apply(this, arguments))
    }
    window.letFetchesGo = () => {
      XMLHttpRequest.prototype.open = open
      XMLHttpRequest.prototype.send = send
      for (const go of window.heldSends.splice(0)) go()
    }
  })
}

const fetchFrom = (page, url, headers = {}) => page.evaluate((url, headers) => new Promise((resolve) => {
  const request = new XMLHttpRequest()
  request.open('GET', url)
  for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value)
  request.onload = () => resolve(`answered ${request.status}`)
  request.onerror = () => resolve('refused')
  request.send()
}), url, headers)

describe('large texts through the bridge', () => {
  let desktop
  let list
  let other

  before(async () => {
    desktop = await startDesktop()
    list = desktop.list
    await list.waitForSelector('#app [data-page="list"]')
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'other', url: '/tags', width: 400, height: 300 } })
    other = await desktop.program.page('/tags')
    await other.waitForFunction(() => !!window.__vellumine, { polling: 50 })
  })

  after(async () => {
    await desktop?.stop()
  })

  test('a small call made after a large one is dispatched after it', async () => {
    const answers = await list.evaluate(async () => {
      const host = window.__vellumine
      const large = host.invoke('write_to_clipboard', { content: 'A'.repeat(3_000_000), format: 'text' })
      const small = host.invoke('write_to_clipboard', { content: 'B-small', format: 'text' })
      return [await large, await small]
    })
    assert.deepEqual(answers, [true, true])
    assert.equal(String(await readClipboard(desktop.session)), 'B-small')
  })

  test('a byte-order mark first in every piece and every part arrives, both ways and in events', async () => {
    const text = markedText(3_300_000)
    await other.evaluate(() => {
      window.marked = null
      window.__vellumine.listen('marked-text', (event) => { window.marked = event.payload.text })
    })
    const outcome = await list.evaluate(async (text) => {
      const host = window.__vellumine
      const [row] = await host.invoke('plugin:sql|select', {
        db: 'sqlite:clipboard.db', query: 'SELECT length($1) AS chars, $1 AS text', values: [text],
      })
      await host.emitTo('other', 'marked-text', { text })
      return { chars: row.chars, same: row.text === text }
    }, text)
    assert.deepEqual(outcome, { chars: text.length, same: true })
    await other.waitForFunction(() => window.marked !== null, { polling: 50 })
    assert.equal(await other.evaluate((text) => window.marked === text, text), true)
  })

  test('a copied text with a byte-order mark at its part boundaries is stored and copied back whole', async () => {
    // Marks inside the text, where the transport cuts it, must stay where they are.
    const text = markedText(PART_BYTES + 5, 'x')
    assert.ok(marks(text) >= 2)
    await copyToClipboard(desktop.session, text)
    const bytes = Buffer.byteLength(text)
    const row = await waitFor('the stored copy', async () => {
      const rows = await invokeIn(other, 'plugin:sql|select', {
        db: 'sqlite:clipboard.db', query: 'SELECT id, length(CAST(content AS BLOB)) AS bytes FROM clipboard_items WHERE substr(content, 1, 8) = $1',
        values: [text.slice(0, 8)],
      })
      return rows[0]
    })
    assert.equal(row.bytes, bytes)
    const copied = await list.evaluate(async (id) => {
      const host = window.__vellumine
      const [stored] = await host.invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT content FROM clipboard_items WHERE id = $1', values: [id] })
      return host.invoke('write_to_clipboard', { content: stored.content, format: 'text' })
    }, row.id)
    assert.equal(copied, true)
    assert.ok((await readClipboard(desktop.session)).equals(Buffer.from(text)))
  })

  test('an insert, a select and a delete sent together take effect in that order, whatever their size', async () => {
    const outcomes = await other.evaluate(async () => {
      const host = window.__vellumine
      const db = await host.invoke('plugin:sql|load', { db: 'sqlite:order.db' })
      await host.invoke('plugin:sql|execute', { db, query: 'CREATE TABLE IF NOT EXISTS marked (mark TEXT, content TEXT)', values: [] })
      const outcomes = []
      for (const size of [1_000_000, 3_000_000, 10_000_000]) {
        const mark = `row of ${size}`
        // None awaited before the next is sent; the select and the delete are small calls.
        const inserted = host.invoke('plugin:sql|execute', { db, query: 'INSERT INTO marked (mark, content) VALUES ($1, $2)', values: [mark, 'o'.repeat(size)] })
        const found = host.invoke('plugin:sql|select', { db, query: 'SELECT length(content) AS n FROM marked WHERE mark = $1', values: [mark] })
        const removed = host.invoke('plugin:sql|execute', { db, query: 'DELETE FROM marked WHERE mark = $1', values: [mark] })
        const answers = await Promise.all([inserted, found, removed])
        const [left] = await host.invoke('plugin:sql|select', { db, query: 'SELECT count(*) AS n FROM marked', values: [] })
        await host.invoke('plugin:sql|execute', { db, query: 'DELETE FROM marked', values: [] })
        outcomes.push({ size, inserted: answers[0].rowsAffected, found: answers[1], removed: answers[2].rowsAffected, left: left.n })
      }
      return outcomes
    })
    assert.deepEqual(outcomes, [1_000_000, 3_000_000, 10_000_000].map((size) => ({ size, inserted: 1, found: [{ n: size }], removed: 1, left: 0 })))
  })

  test('a call that waits on another program does not hold up the page\'s next calls', async () => {
    let release
    const requested = new Promise((resolve) => {
      release = resolve
    })
    let asked
    const server = createServer((request, response) => {
      asked = true
      requested.then(() => response.end('<html><head><title>held title</title></head></html>'))
    })
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    try {
      await list.evaluate((url) => {
        window.titleAnswer = window.__vellumine.invoke('fetch_page_title', { url }).catch(String)
      }, `http://127.0.0.1:${server.address().port}/`)
      await waitFor('the page title request', async () => asked)
      assert.equal(typeof await invokeIn(list, 'get_ui_locale'), 'string')
      release()
      assert.equal(await list.evaluate(() => window.titleAnswer), 'held title')
    } finally {
      release()
      server.close()
    }
  })

  test('a lone surrogate is refused alike in a short string and in a long one', async () => {
    const answers = await list.evaluate(async () => {
      const select = (text) => window.__vellumine.invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT $1 AS t', values: [text] })
        .then(() => 'answered', (error) => String(error))
      return [await select('\ud800'), await select('l'.repeat(100_000) + '\ud800'), await select('\udc00' + 'l'.repeat(100_000))]
    })
    assert.deepEqual(answers, Array(3).fill('invalid arguments: not JSON'))
  })

  test('a stored text that starts with U+FEFF is copied back byte for byte', async () => {
    for (const text of ['\ufeffmarked', '\ufeff' + 'long '.repeat(30_000)]) {
      const copied = await other.evaluate(async (text) => {
        const host = window.__vellumine
        const db = 'sqlite:order.db'
        await host.invoke('plugin:sql|execute', { db, query: 'CREATE TABLE IF NOT EXISTS entries (id INTEGER PRIMARY KEY, content TEXT)', values: [] })
        const { lastInsertId } = await host.invoke('plugin:sql|execute', { db, query: 'INSERT INTO entries (content) VALUES ($1)', values: [text] })
        const [row] = await host.invoke('plugin:sql|select', { db, query: 'SELECT content FROM entries WHERE id = $1', values: [lastInsertId] })
        await host.invoke('plugin:sql|execute', { db, query: 'DELETE FROM entries WHERE id = $1', values: [lastInsertId] })
        return { same: row.content === text, written: await host.invoke('write_to_clipboard', { content: row.content, format: 'text' }) }
      }, text)
      assert.deepEqual(copied, { same: true, written: true })
      assert.ok((await readClipboard(desktop.session)).equals(Buffer.from(text)), `${text.length} characters`)
    }
  })

  test('a copy that starts with U+FEFF is stored as it is, and copying it back refreshes its own row', async () => {
    const text = `\ufeffmarked copy ${Math.random()}`
    const rowsOf = (content) => invokeIn(other, 'plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: 'SELECT id, copy_time FROM clipboard_items WHERE content = $1', values: [content],
    })
    await copyToClipboard(desktop.session, text)
    const [stored] = await waitFor('the stored copy', async () => (await rowsOf(text)).length && rowsOf(text))
    assert.equal(await list.evaluate((content) => window.__vellumine.invoke('write_to_clipboard', { content, format: 'text' }), text), true)
    // The copy back comes round through the watcher: it refreshes the row, or (wrongly) makes one
    // without its mark.
    await waitFor('the copy back to be taken', async () =>
      (await rowsOf(text.slice(1))).length > 0 || (await rowsOf(text))[0]?.copy_time > stored.copy_time)
    assert.deepEqual(await rowsOf(text.slice(1)), [])
    assert.deepEqual((await rowsOf(text)).map((row) => row.id), [stored.id])
    assert.ok((await readClipboard(desktop.session)).equals(Buffer.from(text)))
  })

  test('a held message is answered only to the page it was sent to', async () => {
    await holdFetches(list)
    await list.evaluate(() => {
      window.heard = null
      window.__vellumine.listen('held-test', (event) => { window.heard = event.payload.text.length })
      window.__vellumine.emitTo('list', 'held-test', { text: 'z'.repeat(200_000) })
    })
    await list.waitForFunction(() => window.heldUrls.length > 0, { polling: 50 })
    const url = await list.evaluate(() => window.heldUrls[0])
    // Another window is refused, even with a key of its own making.
    assert.equal(await fetchFrom(other, url), 'refused')
    assert.equal(await fetchFrom(other, url, { 'X-Vellumine-Page': '0123456789abcdef0123456789abcdef' }), 'refused')
    // So is a frame of another origin inside the page itself.
    assert.equal(await list.evaluate((url) => new Promise((resolve) => {
      const frame = document.createElement('iframe')
      frame.sandbox = 'allow-scripts'
      frame.style.display = 'none'
      frame.srcdoc = `<script>
        const request = new XMLHttpRequest()
        request.open('GET', 'app://localhost${url}')
        request.onload = () => parent.postMessage('answered ' + request.status, '*')
        request.onerror = () => parent.postMessage('refused', '*')
        request.send()
      </script>`
      window.addEventListener('message', (event) => {
        frame.remove()
        resolve(event.data)
      }, { once: true })
      document.body.appendChild(frame)
    }), url), 'refused')
    // The ticket stayed for its own page.
    await list.evaluate(() => window.letFetchesGo())
    await list.waitForFunction(() => window.heard !== null, { polling: 50 })
    assert.equal(await list.evaluate(() => window.heard), 200_000)
    assert.match(desktop.program.output.join(''), /refused a held message to a page it was not sent to/)
  })
})

describe('what the host holds for a page is bounded', () => {
  let desktop
  let list

  before(async () => {
    // 8 MiB for one window, 16 MiB for all, 6 MiB of its own for each.
    desktop = await startDesktop({ env: { VELLUMINE_TEST_MESSAGE_BUDGET: '8 16 6' } })
    list = desktop.list
    await list.waitForSelector('#app [data-page="list"]')
  })

  after(async () => {
    await desktop?.stop()
  })

  const lengthOf = (chars) => list.evaluate((chars) => window.__vellumine.invoke('plugin:sql|select', {
    db: 'sqlite:clipboard.db', query: 'SELECT length($1) AS n', values: ['y'.repeat(chars)],
  }).then((rows) => rows[0].n, (error) => String(error)), chars)

  test('arguments past the bound are refused with a clear error, and their room comes back', async () => {
    assert.equal(await lengthOf(9 * MIB), 'the arguments of plugin:sql|select are too large: the host holds at most 8 MiB ' +
      'of large messages for one window')
    assert.equal(await lengthOf(6 * MIB), 6 * MIB)
  })

  test('answers nobody fetched count until fetched; past the bound the answer is an error', async () => {
    await holdFetches(list)
    // Five million characters of '0' from a small call.
    const fiveMillion = { db: 'sqlite:clipboard.db', query: 'SELECT hex(zeroblob(2621440)) AS t', values: [] }
    await list.evaluate((args) => {
      window.firstAnswer = window.__vellumine.invoke('plugin:sql|select', args).then((rows) => rows[0].t.length)
    }, fiveMillion)
    await list.waitForFunction(() => window.heldUrls.length > 0, { polling: 50 })
    assert.equal(await invokeIn(list, 'plugin:sql|select', fiveMillion).then((answer) => answer.error),
      'the answer of plugin:sql|select is too large: the host holds at most 8 MiB of large messages for one window')
    await list.evaluate(() => window.letFetchesGo())
    assert.equal(await list.evaluate(() => window.firstAnswer), 5_242_880)
    const again = await invokeIn(list, 'plugin:sql|select', fiveMillion)
    assert.equal(again[0]?.t.length, 5_242_880)
  })

  // A select answering N characters of '0', from a small call.
  const zeros = (chars) => ({ db: 'sqlite:clipboard.db', query: `SELECT hex(zeroblob(${chars / 2})) AS t`, values: [] })

  // A window whose page holds an answer of CHARS characters unfetched.
  async function windowHolding(label, chars) {
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label, url: `/about?${label}`, width: 300, height: 200 } })
    const page = await waitFor(`the page of ${label}`, async () => {
      for (const target of desktop.program.browser.targets()) {
        if (target.type() === 'page' && target.url().endsWith(`?${label}`)) return target.page()
      }
      return undefined
    })
    await page.waitForFunction(() => !!window.__vellumine, { polling: 50 })
    await holdFetches(page)
    await page.evaluate((args) => {
      window.heldAnswer = window.__vellumine.invoke('plugin:sql|select', args).then((rows) => rows[0].t.length, String)
    }, zeros(chars))
    await page.waitForFunction(() => window.heldUrls.length > 0, { polling: 50 })
    return page
  }

  const closeWindow = (label) => invokeIn(list, 'plugin:window|close', { label })

  test('a command that has not answered keeps the room its arguments take', async () => {
    await list.evaluate((pad) => {
      window.boxAnswer = window.__vellumine.invoke('plugin:dialog|message', { title: 'held room', message: 'held room', pad })
    }, 'p'.repeat(6 * MIB))
    await waitFor('the message box', async () => (await windowsNamed(desktop.session, 'held room')).length > 0)
    // The box waits for the user; the page's other calls do not wait for it.
    assert.equal(typeof await invokeIn(list, 'get_ui_locale'), 'string')
    assert.equal(await lengthOf(3 * MIB), 'the arguments of plugin:sql|select are too large: the host holds at most 8 MiB ' +
      'of large messages for one window')
    await cancelFileDialog(desktop.session, 'held room')
    assert.equal(await list.evaluate(() => window.boxAnswer), 'Ok')
    assert.equal(await lengthOf(3 * MIB), 3 * MIB)
  })

  test('arguments count what parsing them makes, not only their bytes', async () => {
    const values = (count) => list.evaluate((count) => window.__vellumine.invoke('plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: 'SELECT 1 AS one', values: Array(count).fill(0),
    }).then((rows) => rows[0].one, String), count)
    // 800 KB of "0," is far below the bound as bytes.
    assert.equal(await values(400_000), 'the arguments of plugin:sql|select are too large: the host holds at most 8 MiB ' +
      'of large messages for one window')
    assert.equal(await values(20_000), 1)
  })

  test('a reloaded page gives up at once what its old document held, and cannot fetch it', async () => {
    const page = await windowHolding('reloaded', 5_000_000)
    const oldTicket = await page.evaluate(() => window.heldUrls[0])
    await page.reload()
    await page.waitForFunction(() => !!window.__vellumine, { polling: 50 })
    // The old document's five million characters no longer count: five million more fit.
    assert.equal(await page.evaluate((args) => window.__vellumine.invoke('plugin:sql|select', args)
      .then((rows) => rows[0].t.length, String), zeros(5_000_000)), 5_000_000)
    assert.equal(await fetchFrom(page, oldTicket), 'refused')
    assert.match(desktop.program.output.join(''), /no held message has the ticket asked for/)
    await closeWindow('reloaded')
  })

  test('windows with unfetched answers leave another window its own room', async () => {
    // Together past the bound for all windows.
    await windowHolding('first', 7_600_000)
    await windowHolding('second', 7_600_000)
    await list.evaluate(() => {
      window.heardRoomTest = null
      window.__vellumine.listen('room-test', (event) => { window.heardRoomTest = event.payload.length })
    })
    const answers = await list.evaluate(async (args) => {
      const host = window.__vellumine
      const answer = await host.invoke('plugin:sql|select', args).then((rows) => rows[0].t.length, String)
      const emitted = await host.emitTo('list', 'room-test', 'e'.repeat(2 * 1024 * 1024)).then(() => 'emitted', String)
      return { answer, emitted }
    }, zeros(2_000_000))
    assert.deepEqual(answers, { answer: 2_000_000, emitted: 'emitted' })
    await list.waitForFunction(() => window.heardRoomTest !== null, { polling: 50 })
    assert.equal(await list.evaluate(() => window.heardRoomTest), 2 * 1024 * 1024)
    await closeWindow('first')
    await closeWindow('second')
  })

  test('an emit_to that is too large for its target answers the error to its sender', async () => {
    const target = await windowHolding('target', 5_000_000)
    await target.evaluate(() => {
      window.heardLarge = false
      window.__vellumine.listen('too-large', () => { window.heardLarge = true })
    })
    const sent = await list.evaluate(() => window.__vellumine.emitTo('target', 'too-large', 'e'.repeat(4 * 1024 * 1024))
      .then(() => 'emitted', String))
    assert.equal(sent, 'the event too-large did not reach window target: the host holds at most 8 MiB of large messages ' +
      'for one window')
    // What was held for it is still its own.
    await target.evaluate(() => window.letFetchesGo())
    assert.equal(await target.evaluate(() => window.heldAnswer), 5_000_000)
    assert.equal(await target.evaluate(() => window.heardLarge), false)
    await closeWindow('target')
  })
})
