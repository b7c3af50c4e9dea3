import { beforeEach, describe, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import { PAGE_WINDOWS } from '@/services/window/windowRoutes'
import {
  createOrFocusWindow,
  openItemEditorWindow,
  openPreviewWindow,
  WINDOW_OPENERS,
} from '@/services/window/WindowService'
import { routes } from '@/router'
import { FakeTransport } from '../../support/fakeTransport'

let host: FakeTransport
let open: string[]

// A host with the list window open, which creates windows on request and knows each section's title.
beforeEach(() => {
  open = ['list']
  host = new FakeTransport('list')
    .on('plugin:window|get_all_windows', () => [...open])
    .on('get_page_locale', ({ page }) => JSON.stringify({ title: `title of ${page}` }))
    .on('plugin:webview|create_webview_window', ({ options }) => {
      const { label } = options as { label: string }
      if (open.includes(label)) throw `a webview with label \`${label}\` already exists`
      open.push(label)
      void host.emit('vellumine://window-created', { label })
      return null
    })
    .on('plugin:window|show', () => null)
    .on('plugin:window|set_focus', () => null)
  setTransport(host)
})

const created = () => host.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window').map((c) => c.args.options as any)
const windowCalls = () => host.calls.filter((c) => c.cmd.startsWith('plugin:window|') && c.cmd !== 'plugin:window|get_all_windows')

describe('openers', () => {
  test.each([
    ['settings', () => WINDOW_OPENERS.settings(), { url: '/settings', width: 650, height: 500, minWidth: 650, minHeight: 500, resizable: true }],
    ['tags', () => WINDOW_OPENERS.tags(), { url: '/tags', width: 650, height: 500, minWidth: 650, minHeight: 500, resizable: true }],
    ['about', () => WINDOW_OPENERS.about(), { url: '/about', width: 350, height: 270, resizable: false }],
    ['updater', () => WINDOW_OPENERS.updater(), { url: '/updater', width: 600, height: 500, resizable: false }],
    ['pluginStore', () => WINDOW_OPENERS.pluginStore(), { url: '/plugin-store', width: 800, height: 600, minWidth: 800, minHeight: 600, resizable: true }],
    ['themeEditor', () => WINDOW_OPENERS.themeEditor(), { url: '/theme-editor', width: 1000, height: 700, minWidth: 1000, minHeight: 700, resizable: true }],
    ['itemSearch', () => WINDOW_OPENERS.itemSearch(), { url: '/item-search', width: 600, height: 600, minWidth: 600, minHeight: 600, resizable: true }],
    ['preview', () => WINDOW_OPENERS.preview('C:\\My Files\\a b.txt', false), { url: '/preview?filePath=C%3A%5CMy%20Files%5Ca%20b.txt&isFolder=false', width: 600, height: 500, resizable: true }],
    ['itemEditor', () => WINDOW_OPENERS.itemEditor(42), { url: '/item-editor?itemId=42', width: 600, height: 500, resizable: true }],
  ])('%s', async (label, openIt, expected) => {
    await openIt()
    expect(host.calls.filter((c) => c.cmd === 'get_page_locale').map((c) => c.args)).toEqual([{ page: label }])
    const [options] = created()
    expect(options).toEqual({
      label,
      title: `title of ${label}`,
      center: true,
      decorations: false,
      alwaysOnTop: false,
      skipTaskbar: false,
      visible: true,
      focus: true,
      incognito: true,
      preventOverflow: true,
      ...expected,
    })
    // The page path of every opener is its window's route.
    expect(PAGE_WINDOWS.find((page) => page.label === label)?.path).toBe(options.url.slice(1).split('?')[0])
  })

  test('every routed page has its window label, and every secondary window its opener', () => {
    const children = routes[0].children!.map((route) => [route.path, route.name])
    expect(children).toEqual(PAGE_WINDOWS.map((page) => [page.path, page.label]))
    for (const [path, name] of children) {
      expect((path as string).replace(/-(\w)/g, (_, c: string) => c.toUpperCase())).toBe(name)
    }
    const secondary = PAGE_WINDOWS.map((page) => page.label).filter((label) => label !== 'list' && label !== 'pluginView')
    expect(Object.keys(WINDOW_OPENERS).sort()).toEqual(secondary.sort())
  })

  test('an open window is shown and focused, nothing else; its section is loaded again', async () => {
    open.push('settings')
    await WINDOW_OPENERS.settings()
    expect(created()).toEqual([])
    expect(windowCalls()).toEqual([
      { cmd: 'plugin:window|show', args: { label: 'settings' } },
      { cmd: 'plugin:window|set_focus', args: { label: 'settings' } },
    ])
    expect(host.calls.filter((c) => c.cmd === 'get_page_locale')).toHaveLength(1)
  })

  test('a section that cannot be loaded opens nothing and rejects', async () => {
    host.on('get_page_locale', () => {
      throw '语言配置不存在'
    })
    await expect(WINDOW_OPENERS.about()).rejects.toBe('语言配置不存在')
    expect(created()).toEqual([])
  })

  test.each([
    ['preview', () => openPreviewWindow('/tmp/a b.txt', true), 'reload-preview', { filePath: '/tmp/a b.txt', isFolder: true }],
    ['itemEditor', () => openItemEditorWindow(7), 'reload-editor', { itemId: 7 }],
  ])('an open %s window is told to reload, neither shown nor focused', async (label, openIt, event, payload) => {
    open.push(label)
    await openIt()
    expect(host.emitted).toEqual([{ event, payload }])
    expect(created()).toEqual([])
    expect(windowCalls()).toEqual([])
    expect(host.calls.some((c) => c.cmd === 'get_page_locale')).toBe(false)
  })
})

describe('createOrFocusWindow', () => {
  test('given keys replace the defaults, unset ones included; a refused duplicate is ignored', async () => {
    // A double click: the second request comes before the first window is listed, and the host
    // refuses the duplicate label.
    host.on('plugin:window|get_all_windows', () => ['list'])
    await createOrFocusWindow({ label: 'pluginView', url: '/plugin-view?pluginId=p', center: undefined, width: 800 })
    await createOrFocusWindow({ label: 'pluginView' })
    await new Promise((resolve) => setTimeout(resolve, 0))
    const [first, second] = created()
    expect(first).toMatchObject({ label: 'pluginView', url: '/plugin-view?pluginId=p', width: 800, height: 500, title: '' })
    expect(first).not.toHaveProperty('center')
    expect(second.label).toBe('pluginView')
    expect(open).toEqual(['list', 'pluginView'])
  })

  test('a window asked for maximised is maximised once created', async () => {
    host.on('plugin:window|is_maximized', () => false).on('plugin:window|internal_toggle_maximize', () => null)
    await createOrFocusWindow({ label: 'pluginView', maximized: true })
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(windowCalls().map((c) => c.cmd)).toEqual(['plugin:window|is_maximized', 'plugin:window|internal_toggle_maximize'])
    expect(created()[0]).not.toHaveProperty('maximized')
  })
})
