import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { freshHistory, type FakeTransport, type SqliteDatabase } from '../../../support/historyHarness'
import { manifestPath, servePluginFolder, type FakePluginFolder } from '../../../support/fakePluginFolder'
import { clearLog, messages } from '../../../support/logSpy'

vi.mock('@/host/log', () => import('../../../support/logSpy'))

const PLUGIN_LABELS = { alpha: { a1Label: 'Alpha one' } }

interface Harness {
  db: SqliteDatabase
  host: FakeTransport
  folder: FakePluginFolder
  plugins: typeof import('@/pages/list/plugins/listPlugins')
  state: typeof import('@/pages/list/state')
  language: typeof import('@/services/locale')['currentLanguage']
  /** The ids `load_plugin_locales` was asked for. */
  localeLoads: string[]
}

let t: Harness

async function freshPlugins(): Promise<Harness> {
  const { db, transport: host } = await freshHistory()
  const folder = servePluginFolder(host)
  const localeLoads: string[] = []
  host
    .on('load_plugin_locales', ({ pluginId }) => void localeLoads.push(String(pluginId)))
    .on('get_page_locale', ({ page }) => JSON.stringify(page === 'plugins' ? PLUGIN_LABELS : {}))
  return {
    db,
    host,
    folder,
    localeLoads,
    plugins: await import('@/pages/list/plugins/listPlugins'),
    state: await import('@/pages/list/state'),
    language: (await import('@/services/locale')).currentLanguage,
  }
}

/** A manifest whose text and image menus carry these ids; a menu id "bare" has no click. */
function manifest(id: string, { text = [] as string[], image = [] as string[] } = {}) {
  const menu = (menuId: string) =>
    menuId === 'bare'
      ? { menuId, labelCode: `${menuId}Label` }
      : { menuId, labelCode: `${menuId}Label`, click_fun: { type: 'invoke', cmd: 'run', params: [menuId] } }
  return {
    id,
    name: id,
    version: '1.0.0',
    features: [
      { page: 'list', type: 'contextMenu', location: 'text', menus: text.map(menu) },
      { page: 'list', type: 'contextMenu', location: 'image', menus: image.map(menu) },
    ],
  }
}

function addRow(pluginId: string, { enable = 1, pages = ['list'] } = {}) {
  t.db
    .prepare(
      'INSERT INTO plugins (plugin_id, plugin_name, version, use_location, platform, url, enable, install_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    )
    .run(pluginId, pluginId, '1.0.0', JSON.stringify(pages), 'General', '', enable, Date.now())
}

/** Each list as "plugin:menuId:labelCode". */
function shown() {
  const line = (list: { pluginId: string; label: string; labelCode: string }[]) => list.map((e) => `${e.pluginId}:${e.label}:${e.labelCode}`)
  return { text: line(t.state.textPluginMenus.value), image: line(t.state.imagePluginMenus.value) }
}

async function deliver(event: string, payload: unknown) {
  t.host.deliver({ event, windowLabel: 'pluginStore', payload })
  await flushPromises()
}

// The first import compiles the modules and the component kit; later fresh copies reuse that work.
beforeAll(() => Promise.all([import('@/pages/list/plugins/listPlugins'), import('@/services/database/ClipboardDB')]))

beforeEach(async () => {
  clearLog()
  t = await freshPlugins()
})

describe('the start', () => {
  test('registers the enabled plugins with list features, skips an unreadable manifest, and listens', async () => {
    addRow('alpha')
    addRow('off', { enable: 0 })
    addRow('broken')
    addRow('quiet')
    addRow('pageOnly', { pages: ['view-page'] })
    addRow('late')
    t.folder.setManifest('alpha', manifest('alpha', { text: ['a1', 'bare'], image: ['a3'] }))
    t.folder.setManifest('off', manifest('off', { text: ['o1'] }))
    t.folder.setManifest('broken', '{"id": "broken",')
    t.folder.setManifest('quiet', {
      id: 'quiet',
      features: [
        { page: 'view-page', labelCode: 'title' },
        { page: 'list', type: 'settings', location: 'text', menus: [{ menuId: 'q0', labelCode: 'x' }] },
        { page: 'list', type: 'contextMenu', location: 'file', menus: [{ menuId: 'q1', labelCode: 'x' }] },
        { page: 'list', type: 'contextMenu', location: 'image', menus: [] },
      ],
    })
    t.folder.setManifest('pageOnly', manifest('pageOnly', { text: ['p1'] }))
    t.folder.setManifest('late', manifest('late', { image: ['l1'] }))

    await t.plugins.initListPlugins()

    expect(shown()).toEqual({ text: ['alpha:a1:a1Label', 'alpha:bare:bareLabel'], image: ['alpha:a3:a3Label', 'late:l1:l1Label'] })
    expect(t.state.textPluginMenus.value.map((e) => e.params)).toEqual([['a1'], []])
    expect([...t.plugins.registeredPluginIds].sort()).toEqual(['alpha', 'late', 'quiet'])
    expect(messages('error')).toEqual([expect.stringMatching(/^插件加载失败: broken: /)])
    expect(messages('info')).toContain('插件加载完成')
    for (const event of ['install-plugin', 'uninstall-plugin', 'toggle-plugin-enable']) expect(t.host.listenerCount(event)).toBe(1)
  })

  test('a query that fails ends the start before any listener', async () => {
    t.db.exec('DROP TABLE plugins')
    await expect(t.plugins.initListPlugins()).rejects.toMatch(/no such table: plugins/)
    expect(t.host.listenerCount()).toBe(0)
  })
})

describe("the store's events", () => {
  beforeEach(async () => {
    addRow('alpha')
    addRow('beta', { enable: 0 })
    t.folder.setManifest('alpha', manifest('alpha', { text: ['a1', 'shared'] }))
    t.folder.setManifest('beta', manifest('beta', { text: ['shared'], image: ['b2'] }))
    await t.plugins.initListPlugins()
  })

  test('enable, disable, install, update and removal keep the entries in step', async () => {
    expect(shown()).toEqual({ text: ['alpha:a1:a1Label', 'alpha:shared:sharedLabel'], image: [] })

    await deliver('toggle-plugin-enable', { pluginId: 'beta', enable: true })
    expect(shown().text).toEqual(['alpha:a1:a1Label', 'alpha:shared:sharedLabel', 'beta:shared:sharedLabel'])
    expect(shown().image).toEqual(['beta:b2:b2Label'])

    // Two plugins share a menu id: removing one leaves the other's entry.
    await deliver('uninstall-plugin', { pluginId: 'alpha' })
    expect(shown()).toEqual({ text: ['beta:shared:sharedLabel'], image: ['beta:b2:b2Label'] })

    await deliver('toggle-plugin-enable', { pluginId: 'beta', enable: false })
    expect(shown()).toEqual({ text: [], image: [] })

    // An install registers whatever the row says, then loads the plugin's labels.
    await deliver('install-plugin', { pluginId: 'beta' })
    expect(shown()).toEqual({ text: ['beta:shared:sharedLabel'], image: ['beta:b2:b2Label'] })
    expect(t.localeLoads).toEqual(['beta'])
    expect(t.language.value.pages.plugins).toEqual(PLUGIN_LABELS)

    // An update: removal, new files, install.
    await deliver('uninstall-plugin', { pluginId: 'beta' })
    t.folder.setManifest('beta', manifest('beta', { image: ['b3'] }))
    await deliver('install-plugin', { pluginId: 'beta' })
    expect(shown()).toEqual({ text: [], image: ['beta:b3:b3Label'] })

    // The store deletes the folder right after it announces the removal.
    t.folder.files.delete(manifestPath('beta'))
    await deliver('uninstall-plugin', { pluginId: 'beta' })
    expect(shown()).toEqual({ text: [], image: [] })
    expect(messages('error')).toEqual([])
  })

  test('an install whose manifest cannot be read adds nothing and loads no labels', async () => {
    await deliver('install-plugin', { pluginId: 'ghost' })
    expect(t.plugins.registeredPluginIds.has('ghost')).toBe(false)
    expect(t.localeLoads).toEqual([])
    expect(messages('error')).toEqual([expect.stringMatching(/^插件加载失败: ghost: failed to open file at path: /)])
  })

  test('overlapping registrations add the entries once; a disable during one leaves none', async () => {
    const release = t.folder.holdReads(manifestPath('beta'))
    await deliver('install-plugin', { pluginId: 'beta' })
    await deliver('toggle-plugin-enable', { pluginId: 'beta', enable: true })
    await deliver('install-plugin', { pluginId: 'beta' })
    release()
    await flushPromises()
    expect(shown().image).toEqual(['beta:b2:b2Label'])
    expect(t.host.calls.filter((c) => c.cmd === 'plugin:fs|read_text_file' && c.args.path === manifestPath('beta'))).toHaveLength(1)

    await deliver('uninstall-plugin', { pluginId: 'beta' })
    const releaseAgain = t.folder.holdReads(manifestPath('beta'))
    await deliver('toggle-plugin-enable', { pluginId: 'beta', enable: true })
    await deliver('toggle-plugin-enable', { pluginId: 'beta', enable: false })
    releaseAgain()
    await flushPromises()
    expect(shown().image).toEqual([])
    expect(t.plugins.registeredPluginIds.has('beta')).toBe(false)
  })
})

describe('the stop', () => {
  test('removes the listeners and keeps the entries', async () => {
    addRow('alpha')
    t.folder.setManifest('alpha', manifest('alpha', { text: ['a1'] }))
    await t.plugins.initListPlugins()
    t.plugins.stopListPlugins()
    expect(t.host.listenerCount()).toBe(0)
    await deliver('uninstall-plugin', { pluginId: 'alpha' })
    expect(shown().text).toEqual(['alpha:a1:a1Label'])
  })

  test('removes the listeners a start was still installing', async () => {
    let open = () => undefined as void
    const gate = new Promise<void>((resolve) => (open = resolve))
    const listen = t.host.listen.bind(t.host)
    t.host.listen = async (event, handler) => {
      await gate
      return listen(event, handler)
    }
    const start = t.plugins.initListPlugins()
    await flushPromises()
    t.plugins.stopListPlugins()
    open()
    await start
    expect(t.host.listenerCount()).toBe(0)
    expect(messages('info')).not.toContain('插件加载完成')
  })
})
