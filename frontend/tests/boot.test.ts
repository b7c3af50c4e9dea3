import { beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { FakeTransport } from './support/fakeTransport'
import { files, resetDataFolder, serveStores } from './support/fakeDataFolder'
import { clearLog, messages } from './support/logSpy'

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
  await vi.waitFor(async () => {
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

beforeEach(() => {
  resetDataFolder()
  clearLog()
})

// The first boot loads the whole component kit, which takes a while.
describe('boot of a window', { timeout: 60_000 }, () => {
  test('the list window mounts its page inside the layout, with its title and pin button', async () => {
    const host = windowHost('list')
    await bootWindow('/list', host)
    // The list page is the largest module: give its first load time.
    await vi.waitFor(() => expect(document.querySelector('#app .layout-content [data-page="list"]')).not.toBeNull(), { timeout: 20_000 })
    await vi.waitFor(() => expect(document.querySelector('.window-title')?.textContent).toBe('Clipboard'), { timeout: 5_000 })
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
    // The settings page brings its own share of the kit on its first load.
    await vi.waitFor(() => expect(document.querySelector('[data-page="settings"]')).not.toBeNull(), { timeout: 20_000 })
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
    await vi.waitFor(() => expect(document.querySelector('#title-bar') !== null).toBe(hasLayout))
    expect(document.querySelector('.window-title')?.textContent).toBe(title)
    // The stored background effect, ahead of whatever the route shows.
    const layer = document.querySelector('.ember-background')
    expect(layer).not.toBeNull()
    const titleBar = document.querySelector('#title-bar')
    if (titleBar) expect(layer!.compareDocumentPosition(titleBar) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
    if (hasLayout) expect(document.querySelectorAll('.control-button')).toHaveLength(1)
  })
})
