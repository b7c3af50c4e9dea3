import { beforeAll, beforeEach, describe, expect, test } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { setTransport } from '@/host/transport'
import TitleBar from '@/components/TitleBar.vue'
import { registerCustomIcons } from '@/icons/customIcons'
import { resolveTitleBar, type TitleConfig } from '@/layouts/titleConfig'
import { pageWindowByRouteKey, type RouteMeta } from '@/services/window/windowRoutes'
import { useListFixedListenStore } from '@/stores/listFixedListen'
import { FakeTransport } from '../support/fakeTransport'

const metaOf = (path: string): RouteMeta => pageWindowByRouteKey(path.slice(1))?.meta ?? {}
const buttons = (state: ReturnType<typeof resolveTitleBar>) =>
  (['showCloseBtn', 'showHideBtn', 'showFixedBtn', 'showMinimizeBtn', 'showUpdateIcon'] as const).filter((flag) => state[flag])

describe('title bar resolution', () => {
  test.each<[string, string, TitleConfig, string[]]>([
    ['main window, auto hide off', '/list', { showHideBtn: true, showUpdateIcon: false }, ['showHideBtn', 'showFixedBtn']],
    ['main window, auto hide on', '/list', { showHideBtn: false, showUpdateIcon: false }, ['showFixedBtn']],
    ['main window with a new version', '/list', { showHideBtn: false, showUpdateIcon: true }, ['showFixedBtn', 'showUpdateIcon']],
    ['a page flag overrides the route', '/list', { showFixedBtn: false }, []],
    ['updater', '/updater', {}, ['showCloseBtn', 'showMinimizeBtn']],
    ['about', '/about', {}, ['showCloseBtn']],
    ['the bare layout', '/', {}, ['showCloseBtn']],
  ])('%s', (_, path, config, expected) => {
    expect(buttons(resolveTitleBar(config, path, metaOf(path), {}))).toEqual(expected)
  })

  test.each<[string, TitleConfig, Record<string, unknown>, string]>([
    ['/tags', {}, { tags: { title: 'Tags' } }, 'Tags'],
    ['/tags', {}, { tags: { title: '' } }, '标签管理'],
    ['/item-editor', {}, {}, '编辑项目'],
    ['/plugin-view', { title: 'My plugin' }, { pluginView: { title: 'Plugin' } }, 'My plugin'],
    ['/plugin-view', { title: '' }, { pluginView: { title: 'Plugin' } }, 'Plugin'],
    ['/', {}, {}, 'Vellumine'],
    ['/nowhere', {}, {}, 'Vellumine'],
  ])('title of %s with %j', (path, config, pages, title) => {
    expect(resolveTitleBar(config, path, metaOf(path), pages).title).toBe(title)
  })
})

describe('TitleBar', () => {
  let host: FakeTransport

  beforeAll(registerCustomIcons)

  beforeEach(() => {
    setActivePinia(createPinia())
    host = new FakeTransport('list')
    for (const action of ['start_dragging', 'hide', 'minimize', 'close']) host.on(`plugin:window|${action}`, () => null)
    setTransport(host)
  })

  const commands = () => host.calls.map((c) => c.cmd.replace('plugin:window|', ''))

  test('pinning stops the bar from moving the window; presses on title or buttons never move it', async () => {
    const bar = mount(TitleBar, { props: { title: 'List', showFixedBtn: true, showHideBtn: true } })
    const root = bar.get('#title-bar')
    expect(root.attributes('data-drag-region')).toBe('true')

    await root.trigger('mousedown', { button: 0 })
    await bar.get('.window-title').trigger('mousedown', { button: 0 })
    await root.trigger('mousedown', { button: 2 })
    expect(commands()).toEqual(['start_dragging'])

    await bar.get('.fixation-button').trigger('click')
    expect(useListFixedListenStore().state).toBe(true)
    expect(root.classes()).toContain('fixed')
    expect(root.attributes('data-drag-region')).toBe('false')
    await root.trigger('mousedown', { button: 0 })
    expect(commands()).toEqual(['start_dragging'])

    // The hide button works while pinned, straight on the window.
    await bar.get('#minimize-button-img').trigger('click')
    expect(commands()).toEqual(['start_dragging', 'hide'])

    await bar.get('.unfixation-button').trigger('click')
    expect(useListFixedListenStore().state).toBe(false)
    expect(bar.find('.fixation-button').exists()).toBe(true)
  })

  test('a bar mounted with the pin button takes the pinned state from the store', async () => {
    useListFixedListenStore().fixed()
    const bar = mount(TitleBar, { props: { showFixedBtn: true } })
    await bar.vm.$nextTick()
    expect(bar.find('.unfixation-button').exists()).toBe(true)
  })

  test('minimise and close act on the current window; no reload button outside development', async () => {
    const bar = mount(TitleBar, { props: { showMinimizeBtn: true, showCloseBtn: true } })
    await bar.get('#minimize-button-img').trigger('click')
    await bar.get('.close-button').trigger('click')
    expect(host.calls).toEqual([
      { cmd: 'plugin:window|minimize', args: { label: 'list' } },
      { cmd: 'plugin:window|close', args: { label: 'list' } },
    ])
    expect(bar.find('#refresh-button-img').exists()).toBe(false)
  })

  test('the update badge reads the current language and opens the updater window', async () => {
    const { currentLanguage } = await import('@/services/locale')
    currentLanguage.value.pages.list = { updateTxt: 'Update' }
    host
      .on('get_page_locale', () => JSON.stringify({ title: 'Updater' }))
      .on('plugin:window|get_all_windows', () => ['list'])
      .on('plugin:webview|create_webview_window', () => null)
    const bar = mount(TitleBar, { props: { title: 'List', showUpdateIcon: true } })
    const badge = bar.get('.update-icon')
    expect(badge.get('svg').attributes('viewBox')).toBe('0 0 2624 1024')
    expect(badge.get('text').text()).toBe('Update')
    currentLanguage.value.pages.list = { updateTxt: '新版本' }
    await bar.vm.$nextTick()
    expect(badge.get('text').text()).toBe('新版本')

    await badge.trigger('click')
    await new Promise((resolve) => setTimeout(resolve, 0))
    const created = host.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window')
    expect(created.map((c) => (c.args.options as { label: string }).label)).toEqual(['updater'])
    expect(commands()).not.toContain('start_dragging')
  })
})
