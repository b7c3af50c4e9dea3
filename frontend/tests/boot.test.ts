import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { FakeTransport } from './support/fakeTransport'
import { files, resetDataFolder, serveStores } from './support/fakeDataFolder'
import { clearLog, messages } from './support/logSpy'
import { eventually } from './support/eventually'

vi.mock('@/host/fs', () => import('./support/fakeDataFolder'))
vi.mock('@/host/path', () => import('./support/fakeFolders'))
vi.mock('@/host/log', () => import('./support/logSpy'))
// The list page's own start (history, shortcuts, watcher) has tests of its own; here only the shell boots.
vi.mock('@/pages/list/listBoot', () => ({
  alignAutostart: async () => undefined,
  bootListPage: async () => undefined,
  teardownListPage: () => undefined,
}))

// Boots a window at PATH as the boot module does, on a fresh copy of the front end.
async function bootWindow(path: string, host: FakeTransport): Promise<void> {
  // The last test's window goes away as a document would.
  ;(document.querySelector('#app') as { __vue_app__?: { unmount(): void } } | null)?.__vue_app__?.unmount()
  window.history.replaceState(null, '', path)
  document.body.innerHTML = '<div id="app"></div>'
  vi.resetModules()
  ;(await import('@/host/transport')).setTransport(host)
  const { registerCustomIcons } = await import('@/icons/customIcons')
  registerCustomIcons()
  const { bootstrap } = await import('@/boot/bootstrap')
  await bootstrap()
  await eventually(async () => {
    await flushPromises()
    expect(messages('info')).toContain('应用初始化完成')
  })
}

function windowHost(label: string): FakeTransport {
  const host = new FakeTransport(label)
    .on('get_ui_locale', () => 'enUS')
    .on('get_page_locale', ({ page }) => JSON.stringify(page === 'list' ? { title: 'Clipboard' } : {}))
    .on('plugin:app|version', () => '0.3.0')
  serveStores(host)
  return host
}

// The first import compiles the shell and the pages these windows show; fresh copies reuse that work.
beforeAll(() =>
  Promise.all([
    import('@/boot/bootstrap'),
    import('@/pages/list/ListPage.vue'),
    import('@/pages/settings/SettingsPage.vue'),
  ]),
)

beforeEach(() => {
  resetDataFolder()
  clearLog()
})

describe('boot of a window', () => {
  test('the list window mounts its page inside the layout, with its title and pin button', async () => {
    const host = windowHost('list')
    await bootWindow('/list', host)
    await eventually(() => expect(document.querySelector('#app .layout-content [data-page="list"]')).not.toBeNull())
    await eventually(() => expect(document.querySelector('.window-title')?.textContent).toBe('Clipboard'))
    expect(document.querySelector('.fixation-button')).not.toBeNull()
    expect(document.querySelector('.close-button')).toBeNull()
    expect(files.has('customTheme.json')).toBe(true)
    expect(messages('info').slice(0, 3)).toEqual(['程序使用的主题:light', '主题初始化完成', '应用启动中...'])
    expect(messages('error')).toEqual([])
  })

  test('no context menu, and the key guard is attached even when the animation set-up fails', async () => {
    const host = windowHost('settings')
    host.on('plugin:store|load', ({ path }) => {
      if (path === 'settings.json') throw 'store unavailable'
      return path
    })
    await bootWindow('/settings', host)
    await eventually(() => expect(document.querySelector('[data-page="settings"]')).not.toBeNull())
    expect(messages('error')).toContain('动画效果配置初始化失败store unavailable')
    expect(document.oncontextmenu?.(new MouseEvent('contextmenu'))).toBe(false)
    const find = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true })
    document.body.dispatchEvent(find)
    expect(find.defaultPrevented).toBe(true)
  })

  test.each([
    ['/', 'Vellumine', true],
    ['/nowhere', undefined, false],
  ])('a window at %s', async (path, title, hasLayout) => {
    files.set('settings.json', JSON.stringify({ backgroundAnimationEffect: 'ember' }))
    await bootWindow(path, windowHost('x'))
    await eventually(() => expect(document.querySelector('#title-bar') !== null).toBe(hasLayout))
    expect(document.querySelector('.window-title')?.textContent).toBe(title)
    // The stored background effect, ahead of whatever the route shows.
    const layer = document.querySelector('.ember-background')
    expect(layer).not.toBeNull()
    const titleBar = document.querySelector('#title-bar')
    if (titleBar) expect(layer!.compareDocumentPosition(titleBar) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
    if (hasLayout) expect(document.querySelectorAll('.control-button')).toHaveLength(1)
  })
})
