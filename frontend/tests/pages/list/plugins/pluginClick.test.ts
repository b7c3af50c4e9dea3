import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { FakeTransport } from '../../../support/fakeTransport'
import { servePluginFolder } from '../../../support/fakePluginFolder'
import { clearLog, messages } from '../../../support/logSpy'

vi.mock('@/host/log', () => import('../../../support/logSpy'))

type ClickPairs = [string, unknown][]

let host: FakeTransport
let click: typeof import('@/pages/list/plugins/pluginClick')
let viewUrl: typeof import('@/pages/list/plugins/pluginViewUrl')
/** What `invoke_external_plugin` answers: a reply text, or an Error whose message is the error text. */
let reply: string | Error
let openWindows: string[]

const IMAGE_ROW: ClickPairs = [
  ['itemId', 12],
  ['filePath', '/tmp/a.png'],
]
const TEXT_ROW: ClickPairs = [
  ['itemId', 5],
  ['filePath', null],
]

// The first import compiles the modules and the component kit; later fresh copies reuse that work.
beforeAll(() => import('@/pages/list/plugins/pluginClick'))

beforeEach(async () => {
  clearLog()
  vi.resetModules()
  host = new FakeTransport('list')
  servePluginFolder(host)
  reply = '{}'
  openWindows = ['list']
  host
    .on('get_page_locale', ({ page }) => JSON.stringify(page === 'pluginView' ? { title: 'Plugin view' } : {}))
    .on('plugin:window|get_all_windows', () => openWindows)
    .on('plugin:webview|create_webview_window', () => null)
    .on('plugin:window|show', () => null)
    .on('plugin:window|set_focus', () => null)
    .on('write_to_clipboard', () => true)
    .on('invoke_external_plugin', () => {
      if (reply instanceof Error) throw reply.message
      return reply
    })
  ;(await import('@/host/transport')).setTransport(host)
  click = await import('@/pages/list/plugins/pluginClick')
  viewUrl = await import('@/pages/list/plugins/pluginViewUrl')
})

const argsOf = (cmd: string) => host.calls.filter((c) => c.cmd === cmd).map((c) => c.args)
/** The options of the windows requested, as the host receives them. */
const created = () => argsOf('plugin:webview|create_webview_window').map((a) => JSON.parse(JSON.stringify(a.options)))

async function clickMenu(menu: object, pairs: ClickPairs, pluginId = 'ocr-tool') {
  await click.menuClick(pluginId, { menuId: 'ocr', labelCode: 'ocrLabel', ...menu } as never)(pairs)
  await flushPromises()
}

describe('the plugin view address', () => {
  test.each<[string, string, ClickPairs, string | undefined, string]>([
    ['a text row', 'sample-tool', TEXT_ROW, undefined, '/plugin-view?pluginId=sample-tool&itemId=5&filePath=null&'],
    [
      'a Windows image path',
      'sample-tool',
      [['itemId', 12], ['filePath', 'C:\\img\\a&b.png']],
      undefined,
      '/plugin-view?pluginId=sample-tool&itemId=12&filePath=C%3A%5Cimg%5Ca%26b.png&',
    ],
    [
      'marks that end or change a query',
      'my tool',
      [['itemId', 3], ['filePath', '/tmp/50% off #1+2.png']],
      undefined,
      '/plugin-view?pluginId=my%20tool&itemId=3&filePath=%2Ftmp%2F50%25%20off%20%231%2B2.png&',
    ],
    ['a reply query, as written', 'ocr', IMAGE_ROW, 'mode=full&q=a b', '/plugin-view?pluginId=ocr&itemId=12&filePath=%2Ftmp%2Fa.png&&mode=full&q=a b'],
  ])('%s', (_, pluginId, pairs, replyQuery, expected) => {
    expect(viewUrl.pluginViewUrl(pluginId, pairs, replyQuery)).toBe(expected)
  })

  test('a page reads every value back whole', () => {
    const path = '/tmp/50% off #1+2&3=4.png'
    const query = new URL(viewUrl.pluginViewUrl('my tool', [['itemId', 3], ['filePath', path]]), 'app://localhost').searchParams
    expect([query.get('pluginId'), query.get('itemId'), query.get('filePath')]).toEqual(['my tool', '3', path])
  })
})

describe('an invoke entry', () => {
  test('runs the executable with the id, its file name and the row as JSON text', async () => {
    await clickMenu({ click_fun: { type: 'invoke', cmd: 'ocr' } }, IMAGE_ROW)
    await clickMenu({ click_fun: { type: 'invoke', cmd: 'ocr' } }, TEXT_ROW)
    host.on('plugin:os|exe_extension', () => 'exe')
    await clickMenu({ click_fun: { type: 'invoke', cmd: 'ocr' } }, TEXT_ROW)
    expect(argsOf('invoke_external_plugin')).toEqual([
      { pluginId: 'ocr-tool', pluginName: 'ocr-tool_plugin', cmd: 'ocr', payload: '{"itemId":12,"filePath":"/tmp/a.png"}' },
      { pluginId: 'ocr-tool', pluginName: 'ocr-tool_plugin', cmd: 'ocr', payload: '{"itemId":5,"filePath":null}' },
      { pluginId: 'ocr-tool', pluginName: 'ocr-tool_plugin.exe', cmd: 'ocr', payload: '{"itemId":5,"filePath":null}' },
    ])
  })

  const base = '/plugin-view?pluginId=ocr-tool&itemId=12&filePath=%2Ftmp%2Fa.png&'
  const result = (action: object) => JSON.stringify({ result: JSON.stringify(action), extra: 1 })
  const window = (options: object) => ({ label: 'pluginView', resizable: true, visible: true, ...options })

  test.each<[string, string | Error, { window?: object; copied?: string; error?: string }]>([
    ['no result', '{"ok":true}', {}],
    ['an empty result', '{"result":""}', {}],
    ['a result of 0', '{"result":0}', {}],
    ['a null result', '{"result":null}', {}],
    ['an array', '[{"result":"{}"}]', {}],
    ['a result without an action', result({ title: 'x' }), {}],
    ['an unknown action', result({ action: 'explode' }), {}],
    ['a result that is an object', '{"result":{"action":"openWindow"}}', { error: "插件调用失败: the reply's result is not a JSON text: {\"action\":\"openWindow\"}" }],
    ['a result that is no JSON', '{"result":"{oops"}', { error: '插件调用失败: ' }],
    ['a reply that is no JSON', 'ready', { error: '插件调用失败: ' }],
    ['an empty reply', '', { error: '插件调用失败: ' }],
    ['a null reply', 'null', { error: '插件调用失败: the plugin answered null' }],
    ['an error of the runner', new Error('Plugin exited with error (code 3): broke\n'), { error: '插件调用失败: Plugin exited with error (code 3): broke\n' }],
    ['a copy', result({ action: 'copyToClipboard', text: 'recognised text' }), { copied: 'recognised text' }],
    ['a copy without text', result({ action: 'copyToClipboard' }), { error: '插件调用失败: the reply has no text to copy' }],
    ['a window with the defaults', result({ action: 'openWindow', width: 0 }), { window: window({ title: 'Plugin view', url: base, width: 800, height: 600 }) }],
    [
      'a window as the reply asks',
      result({ action: 'openWindow', title: 'OCR', url: 'lang=en', width: 500, height: 450 }),
      { window: window({ title: 'OCR', url: `${base}&lang=en`, width: 500, height: 450 }) },
    ],
  ])('%s', async (_, answer, expected) => {
    reply = answer
    await clickMenu({ click_fun: { type: 'invoke', cmd: 'ocr' } }, IMAGE_ROW)
    const windows = created()
    expect(windows).toEqual(expected.window ? [expect.objectContaining(expected.window)] : [])
    expect(argsOf('write_to_clipboard')).toEqual(expected.copied ? [{ content: expected.copied, format: 'text' }] : [])
    const errors = messages('error')
    if (expected.error) {
      expect(errors).toHaveLength(1)
      expect(errors[0].startsWith(expected.error)).toBe(true)
    } else {
      expect(errors).toEqual([])
    }
  })
})

describe('the plugin view window', () => {
  test('an openWindow entry loads the section first and opens at its size, or the host size without one', async () => {
    await clickMenu({ click_fun: { type: 'openWindow', width: 640, height: 420 } }, TEXT_ROW)
    const first = host.calls.findIndex((c) => c.cmd === 'get_page_locale' && c.args.page === 'pluginView')
    expect(first).toBeGreaterThanOrEqual(0)
    expect(first).toBeLessThan(host.calls.findIndex((c) => c.cmd === 'plugin:webview|create_webview_window'))
    await clickMenu({ click_fun: { type: 'openWindow' } }, TEXT_ROW)
    const url = '/plugin-view?pluginId=ocr-tool&itemId=5&filePath=null&'
    expect(created()).toEqual([
      expect.objectContaining({ label: 'pluginView', title: 'Plugin view', url, width: 640, height: 420, resizable: true }),
      expect.objectContaining({ label: 'pluginView', url }),
    ])
    expect(created()[1]).not.toHaveProperty('width')
    expect(created()[1]).not.toHaveProperty('height')
  })

  test.each([
    ['an openWindow entry', { click_fun: { type: 'openWindow', width: 640, height: 420 } }],
    ['a reply that opens a window', { click_fun: { type: 'invoke', cmd: 'ocr' } }],
  ])('when one is open, %s only tells it to reload and brings it forward', async (_, menu) => {
    openWindows = ['list', 'pluginView']
    reply = JSON.stringify({ result: JSON.stringify({ action: 'openWindow', url: 'x=1' }) })
    await clickMenu(menu, IMAGE_ROW, 'another-plugin')
    expect(created()).toEqual([])
    expect(host.emitted).toEqual([{ event: 'reload-ocr', payload: { itemId: 12, filePath: '/tmp/a.png' } }])
    expect(argsOf('plugin:window|show')).toEqual([{ label: 'pluginView' }])
    expect(argsOf('plugin:window|set_focus')).toEqual([{ label: 'pluginView' }])
  })

  test('a menu without a click, or with another kind, does nothing', async () => {
    await clickMenu({}, IMAGE_ROW)
    await clickMenu({ click_fun: { type: 'launch' } }, IMAGE_ROW)
    expect(host.calls.filter((c) => !c.cmd.startsWith('plugin:store|'))).toEqual([])
  })
})
