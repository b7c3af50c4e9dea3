import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createRouter, createWebHistory, RouterView } from 'vue-router'
import { FakeTransport } from '../../support/fakeTransport'
import { PLUGIN_ROOT, servePluginFolder, type FakePluginFolder } from '../../support/fakePluginFolder'
import { clearLog, messages } from '../../support/logSpy'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const ID = 'sample-tool'
const FOLDER = `${PLUGIN_ROOT}/${ID}`

let host: FakeTransport
let folder: FakePluginFolder
let sections: Record<string, unknown>
let titles: string[]
let page: VueWrapper | undefined

// The page's module and style sheet are only placed here; the real engine loads them end to end.
const dom = (window as unknown as { happyDOM: { settings: Record<string, boolean> } }).happyDOM.settings
Object.assign(dom, { disableJavaScriptFileLoading: true, disableCSSFileLoading: true, handleDisabledFileLoadingAsSuccess: true })

// The first import compiles the page and the component kit; later fresh copies reuse that work.
beforeAll(() => import('@/pages/plugin-view/PluginViewPage.vue'))

beforeEach(async () => {
  clearLog()
  vi.resetModules()
  host = new FakeTransport('pluginView')
  folder = servePluginFolder(host)
  sections = { pluginView: { title: 'Plugin view' }, plugins: { [ID]: { pageTitle: 'Sample page' } } }
  titles = []
  host
    .on('get_ui_locale', () => 'enUS')
    .on('get_page_locale', ({ page }) => JSON.stringify(sections[String(page)] ?? {}))
  ;(await import('@/host/transport')).setTransport(host)
})

afterEach(() => {
  page?.unmount()
  page = undefined
  document.head.querySelectorAll('[data-plugin], script[type="module"]').forEach((node) => node.remove())
  document.body.innerHTML = ''
})

const viewPage = (labelCode = 'pageTitle') => ({ page: 'view-page', labelCode })

function install({ css = true, bundle = true, features = [viewPage()] as unknown[] } = {}) {
  folder.setManifest(ID, { id: ID, name: 'Sample', version: '1.0.0', features })
  if (css) folder.files.set(`${FOLDER}/${ID}.css`, 'body{}')
  if (bundle) folder.files.set(`${FOLDER}/${ID}.bundle.js`, 'export {}')
}

async function openPage(query = `pluginId=${ID}&itemId=3&filePath=null&`) {
  // The root component loads the window's own section before the page mounts.
  await (await import('@/services/locale')).initI18n()
  const PluginViewPage = (await import('@/pages/plugin-view/PluginViewPage.vue')).default
  const router = createRouter({ history: createWebHistory(), routes: [{ path: '/plugin-view', component: PluginViewPage }] })
  await router.push(`/plugin-view?${query}`)
  const Layout = defineComponent({
    render: () => h(RouterView, null, { default: ({ Component }: { Component: unknown }) => h(Component as never, { onUpdateTitleConfig: (config: { title: string }) => titles.push(config.title) }) }),
  })
  page = mount(Layout, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
}

function loaded() {
  const link = document.head.querySelector<HTMLLinkElement>(`link[data-plugin="${ID}"]`)
  const script = document.head.querySelector<HTMLScriptElement>('script[type="module"]')
  const container = document.getElementById('plugin-container')
  return {
    link: link && { rel: link.rel, type: link.type, href: link.getAttribute('href') },
    script: script?.getAttribute('src') ?? null,
    element: [...(container?.children ?? [])].map((child) => child.localName),
  }
}

const LINK = { rel: 'stylesheet', type: 'text/css', href: `/plugin-files/${ID}/${ID}.css` }
const SCRIPT = `/plugin-files/${ID}/${ID}.bundle.js`

describe('the plugin page', () => {
  test.each([
    ['style sheet and bundle', { css: true, bundle: true }, { link: LINK, script: SCRIPT }],
    ['no style sheet', { css: false, bundle: true }, { link: null, script: SCRIPT }],
    ['no bundle', { css: true, bundle: false }, { link: LINK, script: null }],
  ])('%s: what exists loads from the plugin files, and the element is placed', async (_, files, expected) => {
    install(files)
    await openPage()
    expect(loaded()).toEqual({ ...expected, element: [`${ID}-plugin-ui`] })
    expect(titles.at(-1)).toBe('Sample page')
  })

  test('a manifest that cannot be read loads nothing and leaves the default title', async () => {
    install()
    folder.setManifest(ID, '{"id":')
    await openPage()
    expect(loaded()).toEqual({ link: null, script: null, element: [] })
    expect(titles).toEqual([])
    expect(messages('error')).toEqual([expect.stringMatching(/^插件页面加载失败: /)])
  })

  test.each<[string, unknown[], Record<string, unknown>, string | undefined]>([
    ['the last page feature names the label', [viewPage('first'), viewPage('pageTitle')], {}, 'Sample page'],
    ['a missing label gives the section title', [viewPage('absent')], {}, 'Plugin view'],
    ['without the section title too, the built-in text', [viewPage('absent')], { pluginView: {} }, '插件视图'],
    ['no page feature leaves the default title', [{ page: 'list' }], {}, undefined],
  ])('%s', async (_, features, sectionChanges, title) => {
    install({ features })
    Object.assign(sections, sectionChanges)
    await openPage()
    expect(titles.at(-1)).toBe(title)
  })

  test('a language change re-titles the page', async () => {
    install()
    await openPage()
    sections.plugins = { [ID]: { pageTitle: '示例页面' } }
    host.deliver({ event: 'language-changed', windowLabel: 'settings', payload: 'zhCN' })
    await flushPromises()
    expect(titles.at(-1)).toBe('示例页面')
  })
})
