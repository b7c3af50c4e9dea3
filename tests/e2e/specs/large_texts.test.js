// Large texts through the real bridge: calls dispatched in the order the page made them, every
// character kept across the pieces and parts they travel in, held messages only for their own page,
// and what the host holds bounded.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'
import { invokeIn, waitFor } from '../support/program.js'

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
    // The watcher drops a mark at the very start of a copy; the rest must stay.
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
    // 8 MiB for one window, 16 MiB for all.
    desktop = await startDesktop({ env: { VELLUMINE_TEST_MESSAGE_BUDGET: '8 16' } })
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
})
