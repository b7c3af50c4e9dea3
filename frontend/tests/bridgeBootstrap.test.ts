// The host's user script, run against a stand-in for the web channel, as a page would run it.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { eventually } from './support/eventually'

type Signal = { connect(fn: (...args: any[]) => void): void; fire(...args: any[]): void }

function signal(): Signal {
  const handlers: ((...args: any[]) => void)[] = []
  return { connect: (fn) => handlers.push(fn), fire: (...args) => handlers.forEach((fn) => fn(...args)) }
}

const source = readFileSync(resolve(__dirname, '../../src/host/bridge_bootstrap.js'), 'utf8')
// How large texts travel, as the host fills it in (its own path for held messages, too).
const transport = { longChars: 64 * 1024, pieceChars: 64 * 1024, pieceLead: '+', heldPath: '/held-by-the-host/' }

// What the page fetches from the host: each request waits until the test answers it.
class FakeRequest {
  static made: FakeRequest[] = []
  url = ''
  status = 0
  responseType = ''
  response: ArrayBuffer | undefined
  onload: (() => void) | undefined
  onerror: (() => void) | undefined
  open(_method: string, url: string) {
    this.url = url
  }
  send() {
    FakeRequest.made.push(this)
  }
  // The page reads the bytes: a text decoded by the request would lose a byte-order mark.
  answer(text: string) {
    expect(this.responseType).toBe('arraybuffer')
    this.status = 200
    this.response = new TextEncoder().encode(text).buffer
    this.onload?.()
  }
  fail() {
    this.onerror?.()
  }
}

function boot(address = 'app://localhost/list', gc?: () => void) {
  const sent: [number, string, string][] = []
  const released: string[] = []
  // What reached the host, in order: each call by its first message.
  const channelLog: string[] = []
  // Pieces of large arguments, without their lead, each with the host's reply that lets the next one go.
  const pieces: { id: number; index: number; piece: string; reply: () => void }[] = []
  const opened = new Map<number, { cmd: string; pointers: string[] }>()
  // Calls made of pieces: their texts, whole, and where the long strings go.
  const assembled: { id: number; cmd: string; texts: string[]; pointers: string[] }[] = []
  let connect: (() => void) | undefined
  let channel: any
  const bridge = {
    answered: signal(),
    heldAnswered: signal(),
    eventArrived: signal(),
    heldEventArrived: signal(),
    invoke: (id: number, cmd: string, args: string) => {
      channelLog.push(`invoke ${cmd}`)
      sent.push([id, cmd, args])
    },
    openCall: (id: number, cmd: string, pointers: string) => {
      channelLog.push(`open ${cmd}`)
      opened.set(id, { cmd, pointers: JSON.parse(pointers) })
    },
    appendText: (id: number, index: number, piece: string, reply: () => void) => {
      expect(piece[0]).toBe(transport.pieceLead)
      pieces.push({ id, index, piece: piece.slice(1), reply })
    },
    closeCall: (id: number) => {
      const texts: string[] = []
      for (const p of pieces.filter((p) => p.id === id)) texts[p.index] = (texts[p.index] ?? '') + p.piece
      assembled.push({ id, cmd: opened.get(id)!.cmd, texts, pointers: opened.get(id)!.pointers })
    },
    releaseHeld: (ticket: string) => released.push(ticket),
    pageStarted: () => channelLog.push('page started'),
  }
  FakeRequest.made = []
  const clickListeners: ((e: Event) => void)[] = []
  const qt = { webChannelTransport: {} }
  const scope = {
    window: {
      qt,
      addEventListener: (type: string, listener: (e: Event) => void) => {
        if (type === 'click') clickListeners.push(listener)
      },
    } as any,
    qt,
    // Like the real channel: a reply must find the callback of its call.
    QWebChannel: function (this: any, _transport: unknown, ready: (channel: unknown) => void) {
      channel = this
      const execCallbacks: Record<number, (data: unknown) => void> = {}
      this.execCallbacks = execCallbacks
      this.handleResponse = (message: { id: number; data: unknown }) => execCallbacks[message.id](message.data)
      connect = () => ready({ objects: { vellumine: bridge } })
    },
    console: { error: () => {} },
  }
  const facts = JSON.stringify({ label: 'list', platform: 'linux', separator: '/' })
  const location = new URL(address)
  new Function('window', 'qt', 'QWebChannel', 'console', 'document', 'location', 'XMLHttpRequest', 'gc',
    source.replaceAll('__VELLUMINE_FACTS__', facts).replaceAll('__VELLUMINE_TRANSPORT__', JSON.stringify(transport)))(
    scope.window, scope.qt, scope.QWebChannel, scope.console, document, location, FakeRequest, gc)
  return {
    host: scope.window.__vellumine,
    window: scope.window,
    sent,
    released,
    pieces,
    assembled,
    channelLog,
    bridge,
    connect: () => connect!(),
    clickListeners,
    channel,
  }
}

describe('bridge bootstrap', () => {
  let page: ReturnType<typeof boot>
  beforeEach(() => {
    page = boot()
  })

  test('knows its facts at once and cannot be replaced', () => {
    expect([page.host.label, page.host.platform, page.host.separator]).toEqual(['list', 'linux', '/'])
    expect(Object.isFrozen(page.host)).toBe(true)
  })

  test('queues calls made before the channel is up and answers each by its id', async () => {
    const first = page.host.invoke('get_ui_locale', {})
    const second = page.host.invoke('plugin:fs|exists', { path: '/tmp' })
    expect(page.sent).toEqual([])
    page.connect()
    expect(page.sent.map(([, cmd, args]) => [cmd, args])).toEqual([
      ['get_ui_locale', '{}'],
      ['plugin:fs|exists', '{"path":"/tmp"}'],
    ])
    page.bridge.answered.fire(page.sent[1][0], false, '"forbidden path: /tmp"')
    page.bridge.answered.fire(page.sent[0][0], true, '"zhCN"')
    await expect(first).resolves.toBe('zhCN')
    await expect(second).rejects.toBe('forbidden path: /tmp')
  })

  test('tells the host a new document started before any of its calls', () => {
    page.host.invoke('get_ui_locale', {})
    page.connect()
    expect(page.channelLog).toEqual(['page started', 'invoke get_ui_locale'])
  })

  test('answers meant for the document a reload replaced settle nothing and throw nothing', async () => {
    page.connect()
    const call = page.host.invoke('get_ui_locale', {})
    const [[id]] = page.sent
    let settled = false
    call.then(() => (settled = true), () => (settled = true))
    // The replaced document numbered its calls from 1.
    for (const stale of [1, 2, 3].filter((n) => n !== id)) page.bridge.answered.fire(stale, true, '"stale"')
    expect(() => page.channel.handleResponse({ id: 7, data: null })).not.toThrow()
    await Promise.resolve()
    expect(settled).toBe(false)
    page.bridge.answered.fire(id, true, '"zhCN"')
    await expect(call).resolves.toBe('zhCN')
  })

  test('refuses arguments that are not JSON without sending them', async () => {
    page.connect()
    const cyclic: any = {}
    cyclic.self = cyclic
    await expect(page.host.invoke('x', cyclic)).rejects.toMatch(/circular/i)
    expect(page.sent).toEqual([])
  })

  test('delivers events to every listener, survives a failing one, and stops after unlisten', async () => {
    page.connect()
    const seen: unknown[] = []
    await page.host.listen('update-listening', () => {
      throw new Error('a broken handler')
    })
    const unlisten = await page.host.listen('update-listening', (e: unknown) => seen.push(e))
    page.bridge.eventArrived.fire('update-listening', 'true', '')
    page.bridge.eventArrived.fire('other', '1', '')
    unlisten()
    page.bridge.eventArrived.fire('update-listening', 'false', '')
    expect(seen).toEqual([{ event: 'update-listening', windowLabel: '', payload: true }])
  })

  const described = (json: { json?: string; jsonTicket?: string }, texts: [string, string][] = []) => JSON.stringify({ ...json, texts })
  const requested = () => FakeRequest.made.map((request) => request.url)
  // Answers the request last made with TEXT once it is made: the parts come one after the other.
  const answerNext = async (url: string, text: string) => {
    await eventually(() => expect(requested().at(-1)).toBe(url))
    FakeRequest.made.at(-1)!.answer(text)
  }

  test('a held event is fetched once, its long strings put back, and reaches the listeners in order with the events around it', async () => {
    page.connect()
    const seen: unknown[] = []
    await page.host.listen('clipboard-change', (e: any) => seen.push(e.payload))
    page.bridge.eventArrived.fire('clipboard-change', '{"n":1}', '')
    page.bridge.heldEventArrived.fire('clipboard-change', described({ json: '{"content":null,"type":"text"}' }, [['/content', 'ticket-2']]), '')
    page.bridge.eventArrived.fire('clipboard-change', '{"n":3}', '')
    expect(seen).toEqual([{ n: 1 }])
    expect(requested()).toEqual(['/held-by-the-host/ticket-2'])
    // A long string comes as its own text: nothing in it is read as JSON.
    FakeRequest.made[0].answer('"two"\n')
    await eventually(() => expect(seen).toEqual([{ n: 1 }, { content: '"two"\n', type: 'text' }, { n: 3 }]))
    expect(page.released).toEqual([])
  })

  test('a held event nobody listens to is released unfetched, and one that cannot be fetched holds up nothing', async () => {
    page.connect()
    const seen: unknown[] = []
    await page.host.listen('clipboard-change', (e: any) => seen.push(e.payload))
    page.bridge.heldEventArrived.fire('log://log', JSON.stringify({ jsonTicket: 'json-1', texts: [['/message', 'text-1', 'text-2']] }), '')
    expect(page.released.sort()).toEqual(['json-1', 'text-1', 'text-2'])
    expect(FakeRequest.made).toEqual([])

    page.bridge.heldEventArrived.fire('clipboard-change', described({ jsonTicket: 'json-2' }), '')
    page.bridge.eventArrived.fire('clipboard-change', '"after"', '')
    FakeRequest.made[0].fail()
    await eventually(() => expect(seen).toEqual(['after']))

    // The parts after one that cannot be fetched are released, not left held for the host to time out.
    page.bridge.heldEventArrived.fire('clipboard-change', JSON.stringify({ jsonTicket: 'json-3', texts: [['/content', 'part-1', 'part-2']] }), '')
    page.bridge.eventArrived.fire('clipboard-change', '"last"', '')
    await answerNext('/held-by-the-host/json-3', '{"content":null}')
    FakeRequest.made.at(-1)!.fail()
    await eventually(() => expect(seen).toEqual(['after', 'last']))
    expect(requested()).toEqual(['/held-by-the-host/json-2', '/held-by-the-host/json-3', '/held-by-the-host/part-1'])
    expect(page.released.slice(3)).toEqual(['part-2'])
  })

  test('a held answer is fetched a part at a time and settles its call; one for no call of this document is released', async () => {
    page.connect()
    const call = page.host.invoke('plugin:sql|select', {})
    const [[id]] = page.sent
    page.bridge.heldAnswered.fire(id + 1, true, described({ jsonTicket: 'stale' }))
    expect(page.released).toEqual(['stale'])
    page.bridge.heldAnswered.fire(id, true, JSON.stringify({ jsonTicket: 'rows', texts: [['/1/a~1b~0', 'part-1', 'part-2']] }))
    expect(requested()).toEqual(['/held-by-the-host/rows'])
    await answerNext('/held-by-the-host/rows', '[{"id":1},{"a/b~":null}]')
    await answerNext('/held-by-the-host/part-1', 'lo')
    await answerNext('/held-by-the-host/part-2', 'ng')
    await expect(call).resolves.toEqual([{ id: 1 }, { 'a/b~': 'long' }])
    expect(requested()).toHaveLength(3)

    const refused = page.host.invoke('plugin:sql|select', {})
    page.bridge.heldAnswered.fire(page.sent[1][0], false, described({ json: 'null' }, [['', 'error']]))
    FakeRequest.made.at(-1)!.answer('disk I/O error')
    await expect(refused).rejects.toBe('disk I/O error')
  })

  test('a byte-order mark that begins a fetched part or JSON text is kept', async () => {
    page.connect()
    const call = page.host.invoke('plugin:sql|select', {})
    page.bridge.heldAnswered.fire(page.sent[0][0], true, JSON.stringify({ jsonTicket: 'rows', texts: [['/0/t', 'part-1', 'part-2']] }))
    await answerNext('/held-by-the-host/rows', '[{"t":null,"\ufeffk":"\ufeff"}]')
    await answerNext('/held-by-the-host/part-1', '\ufeffa')
    await answerNext('/held-by-the-host/part-2', '\ufeffb')
    await expect(call).resolves.toEqual([{ t: '\ufeffa\ufeffb', '\ufeffk': '\ufeff' }])
  })

  describe('once large texts have come and gone', () => {
    beforeEach(() => {
      vi.useFakeTimers()
    })
    afterEach(() => {
      vi.useRealTimers()
    })

    test('the page collects its garbage a moment after the last of them, once', async () => {
      const gc = vi.fn()
      page = boot('app://localhost/list', gc)
      page.connect()
      await page.host.listen('clipboard-change', () => {})
      page.bridge.heldEventArrived.fire('clipboard-change', described({ json: '{"content":null}' }, [['/content', 'part-1']]), '')
      FakeRequest.made[0].answer('a copied text')
      await vi.advanceTimersByTimeAsync(500)
      page.host.invoke('write_to_clipboard', { content: 'A'.repeat(100_000), format: 'text' })
      page.pieces.forEach((piece) => piece.reply())
      await vi.advanceTimersByTimeAsync(999)
      expect(gc).not.toHaveBeenCalled()
      await vi.advanceTimersByTimeAsync(1)
      expect(gc).toHaveBeenCalledTimes(1)
      // Small calls and events leave nothing to collect.
      page.host.invoke('plugin:sql|select', {})
      page.bridge.eventArrived.fire('clipboard-change', '{"n":1}', '')
      await vi.advanceTimersByTimeAsync(10_000)
      expect(gc).toHaveBeenCalledTimes(1)
    })
  })

  test('a large call is opened before its pieces, so the host sees it before a call made after it', () => {
    page.connect()
    page.host.invoke('write_to_clipboard', { content: 'A'.repeat(3_000_000), format: 'text' })
    page.host.invoke('write_to_clipboard', { content: 'B-small', format: 'text' })
    expect(page.channelLog).toEqual(['page started', 'open write_to_clipboard', 'invoke write_to_clipboard'])
  })

  test('a large call answered while its pieces go (refused, or too large) sends no more of them', async () => {
    page.connect()
    const call = page.host.invoke('plugin:sql|execute', { values: ['z'.repeat(1_000_000)] })
    expect(page.pieces).toHaveLength(4)
    page.bridge.answered.fire(page.pieces[0].id, false, '"the arguments of plugin:sql|execute are too large"')
    for (const piece of [...page.pieces]) piece.reply()
    expect(page.pieces).toHaveLength(4)
    expect(page.assembled).toEqual([])
    await expect(call).rejects.toBe('the arguments of plugin:sql|execute are too large')
  })

  test('long strings and large arguments go in pieces, a few at a time as the host takes them, with surrogate pairs whole', () => {
    page.connect()
    // An odd start puts a pair across a piece boundary.
    const long = 'x' + '😀'.repeat(100_000)
    const other = 'y'.repeat(64 * 1024)
    const args = { values: [long, 'short', 2], nested: { 'a/b~': other }, many: Array.from({ length: 10_000 }, (_, i) => `row ${i}`) }
    page.host.invoke('plugin:sql|execute', args)
    const inFlight = 4
    expect(page.pieces).toHaveLength(inFlight)
    for (let taken = 0; taken < page.pieces.length; taken++) {
      expect(page.assembled).toEqual([])
      expect(page.pieces.length).toBeLessThanOrEqual(taken + inFlight)
      page.pieces[taken].reply()
    }
    for (const { piece } of page.pieces) {
      expect(piece.length).toBeLessThanOrEqual(64 * 1024)
      const last = piece.charCodeAt(piece.length - 1)
      expect(last >= 0xd800 && last <= 0xdbff).toBe(false)
    }
    expect(page.sent).toEqual([])
    expect(page.assembled).toEqual([
      {
        id: page.pieces[0].id,
        cmd: 'plugin:sql|execute',
        texts: [JSON.stringify({ ...args, values: [null, 'short', 2], nested: { 'a/b~': null } }), long, other],
        pointers: ['/values/0', '/nested/a~1b~0'],
      },
    ])
    // The arguments' JSON is long here too: more than one piece of it.
    expect(page.pieces.filter((piece) => piece.index === 0).length).toBeGreaterThan(1)
  })

  test('emits through the event commands', () => {
    page.connect()
    page.host.emit('reload-tags')
    page.host.emitTo('settings', 'open-settings', '')
    expect(page.sent.map(([, cmd, args]) => [cmd, JSON.parse(args)])).toEqual([
      ['plugin:event|emit', { event: 'reload-tags', payload: null }],
      ['plugin:event|emit_to', { target: 'settings', event: 'open-settings', payload: '' }],
    ])
  })
})

describe('pages other than the program\'s own', () => {
  test.each([
    ['a remote page', 'http://127.0.0.1:8000/'],
    ['a failed load', 'chrome-error://chromewebdata/'],
    ['about:blank', 'about:blank'],
    ['a data address', 'data:text/html,<p>x</p>'],
    ['another host of the app scheme', 'app://evil/list'],
  ])('%s gets no bridge and loses the channel transport', (_name, address) => {
    const page = boot(address)
    expect(page.host).toBeUndefined()
    expect(page.window.qt).toBeUndefined()
    expect(page.window).not.toHaveProperty('__vellumine')
  })

  test('a plugin page of the program keeps it', () => {
    const page = boot('app://localhost/plugin-files/notes/index.html')
    expect(page.host.label).toBe('list')
    expect(page.window.qt).toBeDefined()
  })
})

describe('link handling', () => {
  function clickOn(html: string, init: MouseEventInit = {}) {
    const page = boot()
    page.connect()
    document.body.innerHTML = html
    const target = document.body.querySelector('[data-click]') as HTMLElement
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init })
    // The user script's listener sits on its own window object in this test.
    const listeners = (page as any).clickListeners as ((e: Event) => void)[]
    for (const listener of listeners) listener(Object.defineProperty(event, 'target', { value: target }))
    return { sent: page.sent.map(([, cmd, args]) => [cmd, JSON.parse(args)]), prevented: event.defaultPrevented }
  }

  test.each([
    ['target _blank https', '<a href="https://example.com/a" target="_blank"><span data-click>x</span></a>', {}, true],
    ['ctrl held', '<a href="http://example.com/" data-click>x</a>', { ctrlKey: true }, true],
    ['shift held, mailto', '<a href="mailto:a@b.c" data-click>x</a>', { shiftKey: true }, true],
    ['plain click', '<a href="https://example.com/" data-click>x</a>', {}, false],
    ['alt held', '<a href="https://example.com/" target="_blank" data-click>x</a>', { altKey: true }, false],
    ['file address', '<a href="file:///etc/passwd" target="_blank" data-click>x</a>', {}, false],
    ['not a link', '<span data-click>x</span>', { ctrlKey: true }, false],
  ])('%s', (_name, html, init, opened) => {
    const { sent, prevented } = clickOn(html, init)
    expect(prevented).toBe(opened)
    expect(sent.length).toBe(opened ? 1 : 0)
    if (opened) expect(sent[0][0]).toBe('plugin:opener|open_url')
  })
})
