import { beforeEach, describe, expect, test } from 'vitest'
import { fetch } from '../../src/host/http'
import { setTransport } from '../../src/host/transport'
import { FakeTransport } from '../support/fakeTransport'
import { eventually } from '../support/eventually'

function base64(text: string): string {
  return Buffer.from(text, 'utf8').toString('base64')
}

describe('http fetch', () => {
  let host: FakeTransport
  let chunks: string[]

  beforeEach(() => {
    chunks = [base64('{"plugins": [{"id": "zh'), base64('-π"}]}')]
    host = new FakeTransport('pluginStore')
      .on('plugin:http|fetch', () => 11)
      .on('plugin:http|fetch_send', ({ rid }) => ({
        status: 200,
        statusText: 'OK',
        headers: [['Content-Type', 'application/json']],
        url: 'https://raw.vellumine.invalid/plugins-list.json',
        rid,
      }))
      .on('plugin:http|fetch_read_body', () => {
        const chunk = chunks.shift()!
        return { chunk, done: chunks.length === 0 }
      })
      .on('plugin:http|fetch_cancel', () => null)
      .on('plugin:http|fetch_cancel_body', () => null)
    setTransport(host)
  })

  test('sends method, header pairs and body bytes, and reads a chunked body back', async () => {
    const response = await fetch('https://raw.vellumine.invalid/plugins-list.json', {
      method: 'post',
      headers: { Accept: 'application/json' },
      body: 'é',
    })
    expect(host.calls[0]).toEqual({
      cmd: 'plugin:http|fetch',
      args: {
        clientConfig: {
          method: 'POST',
          url: 'https://raw.vellumine.invalid/plugins-list.json',
          headers: [['accept', 'application/json']],
          data: [0xc3, 0xa9],
          maxRedirections: undefined,
          connectTimeout: undefined,
        },
      },
    })
    expect(response.ok).toBe(true)
    expect(response.headers.get('content-type')).toBe('application/json')
    expect(await response.json()).toEqual({ plugins: [{ id: 'zh-π' }] })
    expect(host.calls.filter((c) => c.cmd === 'plugin:http|fetch_read_body')).toHaveLength(2)
    await expect(response.text()).rejects.toThrow(TypeError)
  })

  test('an error page still answers, with ok false, and its body can be dropped', async () => {
    host.on('plugin:http|fetch_send', ({ rid }) => ({ status: 404, statusText: 'Not Found', headers: [], url: 'x', rid }))
    const response = await fetch('https://dl.vellumine.invalid/missing.zip')
    expect([response.ok, response.status, response.statusText]).toEqual([false, 404, 'Not Found'])
    await response.cancelBody()
    expect(host.calls.at(-1)).toEqual({ cmd: 'plugin:http|fetch_cancel_body', args: { rid: 11 } })
  })

  test('binary bodies arrive byte for byte', async () => {
    chunks = [Buffer.from([0x50, 0x4b, 0x03, 0x04, 0xff, 0x00]).toString('base64')]
    const bytes = new Uint8Array(await (await fetch('https://dl.vellumine.invalid/a.zip')).arrayBuffer())
    expect(Array.from(bytes)).toEqual([0x50, 0x4b, 0x03, 0x04, 0xff, 0x00])
  })

  test('host refusals reject with their text', async () => {
    host.on('plugin:http|fetch', ({ clientConfig }) => {
      throw `url not allowed on the configured scope: ${(clientConfig as { url: string }).url}`
    })
    await expect(fetch('http://raw.vellumine.invalid/x')).rejects.toBe(
      'url not allowed on the configured scope: http://raw.vellumine.invalid/x',
    )
  })

  test('aborting cancels the request in the host and rejects with an AbortError', async () => {
    let fail: (reason: string) => void = () => {}
    host.on('plugin:http|fetch_send', () => new Promise((_, reject) => (fail = reject)))
    host.on('plugin:http|fetch_cancel', () => {
      fail('request cancelled')
      return null
    })
    const controller = new AbortController()
    const pending = fetch('https://dl.vellumine.invalid/a.zip', { signal: controller.signal })
    await eventually(() => expect(host.calls.some((c) => c.cmd === 'plugin:http|fetch_send')).toBe(true))
    controller.abort()
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' })
    expect(host.calls.some((c) => c.cmd === 'plugin:http|fetch_cancel' && c.args.rid === 11)).toBe(true)
  })
})
