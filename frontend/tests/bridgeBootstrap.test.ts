// The host's user script, run against a stand-in for the web channel, as a page would run it.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { beforeEach, describe, expect, test } from 'vitest'

type Signal = { connect(fn: (...args: any[]) => void): void; fire(...args: any[]): void }

function signal(): Signal {
  const handlers: ((...args: any[]) => void)[] = []
  return { connect: (fn) => handlers.push(fn), fire: (...args) => handlers.forEach((fn) => fn(...args)) }
}

const source = readFileSync(resolve(__dirname, '../../src/host/bridge_bootstrap.js'), 'utf8')

function boot() {
  const sent: [number, string, string][] = []
  let connect: (() => void) | undefined
  const bridge = {
    answered: signal(),
    eventArrived: signal(),
    invoke: (id: number, cmd: string, args: string) => sent.push([id, cmd, args]),
  }
  const scope = {
    window: {} as any,
    qt: { webChannelTransport: {} },
    QWebChannel: function (_transport: unknown, ready: (channel: unknown) => void) {
      connect = () => ready({ objects: { vellumine: bridge } })
    },
    console: { error: () => {} },
  }
  const facts = JSON.stringify({ label: 'list', platform: 'linux', separator: '/' })
  new Function('window', 'qt', 'QWebChannel', 'console', source.replaceAll('__VELLUMINE_FACTS__', facts))(
    scope.window, scope.qt, scope.QWebChannel, scope.console)
  return { host: scope.window.__vellumine, sent, bridge, connect: () => connect!() }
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
