import { existsSync, mkdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { messages } from '../../support/logSpy'
import { downloads, freshStore, manifestText, packageText } from './storeHarness'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))
vi.mock('@/host/http', () => import('./fakeFetch'))
vi.mock('@/host/path', () => import('./nodePath'))

const NOW = 1_700_000_000_000
const URL_V1 = 'https://dl.example/sample-1.0.0.zip'
const URL_V2 = 'https://dl.example/sample-2.0.0.zip'
const BROKEN = 'https://dl.example/broken.zip'

const sampleManifest = (version: string, features: unknown[] = [{ page: 'list' }, { page: 'plugins' }, { page: 'view-page' }, { page: 'list' }]) =>
  manifestText({ id: 'sample', name: 'Sample', version, features })

const entry = (version: string, downloadUrl: string | undefined, extra: Record<string, unknown> = {}) => ({
  id: 'sample',
  name: `Sample ${version}`,
  version,
  downloadUrl,
  platform: 'General',
  description: `Sample plugin ${version}`,
  size: 1234,
  branch: 'GA',
  ...extra,
})

let store: Awaited<ReturnType<typeof freshStore>>

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: NOW })
  downloads.clear()
  downloads.set(URL_V1, packageText({ 'manifest.json': sampleManifest('1.0.0'), 'sample.bundle.js': 'v1' }))
  downloads.set(URL_V2, packageText({ 'manifest.json': sampleManifest('2.0.0'), 'sample.bundle.js': 'v2' }))
  downloads.set(BROKEN, '<html><body>502 Bad Gateway</body></html>')
  store = await freshStore()
})

afterEach(() => {
  store.cleanup()
  vi.useRealTimers()
})

describe('installPlugin', () => {
  test('places the files, writes the row, loads the labels, then announces; the marks walk in order', async () => {
    store.state.cataloguePlugins.value = [entry('1.0.0', URL_V1)]
    store.state.selectCataloguePlugin(store.state.cataloguePlugins.value[0])
    store.watchMarks('sample')

    await store.state.installPlugin('sample', store.message)

    expect(store.marks).toEqual(['downloading', 'unzipping', 'loading', undefined])
    expect(store.timeline()).toEqual(['install_plugin_package', 'INSERT plugins', 'load_plugin_locales', 'reload plugin labels', 'emit install-plugin {"pluginId":"sample"}'])
    expect(store.rows()).toEqual([
      {
        id: 1,
        plugin_id: 'sample',
        plugin_name: 'Sample 1.0.0',
        version: '1.0.0',
        use_location: '["list","view-page"]',
        platform: 'General',
        url: URL_V1,
        enable: 1,
        description: 'Sample plugin 1.0.0',
        install_time: NOW,
      },
    ])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'v1' })
    expect(store.messages).toEqual([['success', 'installed Sample 1.0.0 (${pluginName})']])
    expect(store.state.installedPlugins.value.map((row) => row.plugin_id)).toEqual(['sample'])
    expect(store.state.SelectedPlugin).toMatchObject({ id: 1, pluginId: 'sample', enable: 1 })
    expect(store.locale.currentLanguage.value.pages.plugins).toEqual({ sample: { settingsTitle: 'Sample settings' } })
  })

  test.each<[string, () => void, string, { folder: boolean }]>([
    [
      'an entry without an address deletes a folder left from earlier',
      () => {
        store.state.cataloguePlugins.value = [entry('1.0.0', undefined)]
        mkdirSync(join(store.root, 'sample'))
      },
      'no url',
      { folder: false },
    ],
    ['a download that is an error page', () => void (store.state.cataloguePlugins.value = [entry('1.0.0', BROKEN)]), 'install failed', { folder: false }],
    ['no connection', () => void (store.state.cataloguePlugins.value = [entry('1.0.0', 'https://dl.example/gone.zip')]), 'install failed', { folder: false }],
    [
      'a manifest that is null, found after the files were placed',
      () => {
        downloads.set(URL_V1, packageText({ 'manifest.json': 'null' }))
        store.state.cataloguePlugins.value = [entry('1.0.0', URL_V1)]
      },
      'install failed',
      { folder: false },
    ],
    [
      'an entry without a name, refused by the table',
      () => void (store.state.cataloguePlugins.value = [entry('1.0.0', URL_V1, { name: undefined })]),
      'install failed',
      { folder: false },
    ],
  ])('%s: no row, the message, no announcement', async (_name, arrange, text, { folder }) => {
    arrange()
    await store.state.installPlugin('sample', store.message)
    expect(store.rows()).toEqual([])
    expect(existsSync(join(store.root, 'sample'))).toBe(folder)
    expect(store.messages.map(([, t]) => t)).toEqual([text])
    expect(store.transport.emitted).toEqual([])
    expect(store.state.pluginOperationStates.size).toBe(0)
  })

  test.each([
    ['an id that climbs out', '../outside', {}],
    ['an id with a separator', 'a/b', {}],
    ['a relative plugin folder', 'sample', { pluginPath: 'plugins' }],
    ['an empty plugin folder', 'sample', { pluginPath: '' }],
  ])('%s fails with the install hint and touches nothing', async (_name, id, options) => {
    store.cleanup()
    store = await freshStore(options)
    const outside = join(store.root, '..', 'outside')
    store.state.cataloguePlugins.value = [entry('1.0.0', URL_V1, { id })]
    await store.state.installPlugin(id, store.message)
    expect(store.messages).toEqual([['error', 'install failed']])
    expect(store.timeline()).toEqual([])
    expect(existsSync(outside)).toBe(false)
  })

  test('a row the shown list missed keeps its folder: nothing is replaced or removed', async () => {
    store.install('sample', '1.0.0', { 'data.txt': 'mine' })
    store.state.cataloguePlugins.value = [entry('2.0.0', URL_V2)]
    await store.state.installPlugin('sample', store.message)
    expect(store.messages).toEqual([['error', 'install failed']])
    expect(store.folderFiles('sample')).toMatchObject({ 'data.txt': 'mine' })
    expect(store.rows()).toHaveLength(1)
  })

  test('an id the catalogue does not list does nothing', async () => {
    await store.state.installPlugin('sample', store.message)
    expect(store.messages).toEqual([])
    expect(store.transport.calls.filter((c) => !c.cmd.startsWith('plugin:'))).toEqual([])
  })
})

describe('upgradePlugin', () => {
  async function installedV1(enable = 1) {
    const id = store.install('sample', '1.0.0', { 'sample.bundle.js': 'v1' }, enable)
    await store.state.loadInstalledPlugins()
    store.state.cataloguePlugins.value = [entry('2.0.0', URL_V2)]
    return id
  }

  test('stages the new version, announces the removal once it is in place, then updates the row and announces it', async () => {
    const id = await installedV1(0)
    store.state.selectInstalledPlugin(store.state.installedPlugins.value[0])
    store.watchMarks('sample')

    await store.state.upgradePlugin('sample', store.message)

    expect(store.marks).toEqual(['updating', 'downloading', 'unzipping', 'uninstalling', 'loading', undefined])
    expect(store.timeline()).toEqual([
      'install_plugin_package',
      'emit uninstall-plugin {"pluginId":"sample"}',
      'UPDATE plugins',
      'load_plugin_locales',
      'reload plugin labels',
      'emit install-plugin {"pluginId":"sample"}',
    ])
    expect(store.rows()).toEqual([
      expect.objectContaining({
        id,
        plugin_name: 'Sample 2.0.0',
        version: '2.0.0',
        use_location: '["list","view-page"]',
        url: URL_V2,
        description: 'Sample plugin 2.0.0',
        enable: 0,
        install_time: NOW,
      }),
    ])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'v2' })
    expect(store.messages).toEqual([['success', 'updated Sample 2.0.0 (${pluginName})']])
    expect(store.state.SelectedPlugin).toMatchObject({ id, version: '2.0.0', enable: 0 })
    expect(store.state.hasPluginUpdate('sample')).toBe(false)
  })

  test.each<[string, () => void, string]>([
    ['a download that is an error page', () => void (store.state.cataloguePlugins.value = [entry('2.0.0', BROKEN)]), 'update failed'],
    ['no connection', () => void (store.state.cataloguePlugins.value = [entry('2.0.0', 'https://dl.example/gone.zip')]), 'update failed'],
    ['an entry without an address', () => void (store.state.cataloguePlugins.value = [entry('2.0.0', undefined)]), 'no url'],
    ['an id the catalogue no longer lists', () => void (store.state.cataloguePlugins.value = []), 'not in the store'],
  ])('%s leaves the old version working: row, files, no announcement', async (_name, arrange, text) => {
    await installedV1()
    arrange()
    await store.state.upgradePlugin('sample', store.message)
    expect(store.messages.map(([, t]) => t)).toEqual([text])
    expect(store.rows()).toEqual([expect.objectContaining({ version: '1.0.0', url: 'https://dl.example/sample-1.0.0.zip' })])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'v1' })
    expect(store.transport.emitted).toEqual([])
    expect(store.state.pluginOperationStates.size).toBe(0)
  })

  test('a failed download is logged as a failed install', async () => {
    await installedV1()
    store.state.cataloguePlugins.value = [entry('2.0.0', BROKEN)]
    await store.state.upgradePlugin('sample', store.message)
    expect(messages('error')).toEqual([expect.stringMatching(/^插件安装失败The package cannot be read/)])
  })

  test('a row that cannot be updated after the swap keeps the plugin, and the windows get its entries back', async () => {
    await installedV1()
    downloads.set(URL_V2, packageText({ 'manifest.json': 'null', 'sample.bundle.js': 'v2' }))
    await store.state.upgradePlugin('sample', store.message)
    expect(store.messages).toEqual([['error', 'update failed']])
    expect(store.rows()).toEqual([expect.objectContaining({ version: '1.0.0' })])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'v2' })
    expect(store.transport.emitted.map((e) => e.event)).toEqual(['uninstall-plugin', 'install-plugin'])
  })

  test('a removal notice that cannot go out stops the update with its own hint', async () => {
    await installedV1()
    store.transport.emit = async () => {
      throw 'event name is not valid'
    }
    await store.state.upgradePlugin('sample', store.message)
    expect(store.messages).toEqual([['error', 'update: old version stays']])
    expect(messages('error')).toEqual(['插件卸载失败event name is not valid'])
    expect(store.rows()).toEqual([expect.objectContaining({ version: '1.0.0' })])
  })

  test('without an id it asks for a selection; without a row it installs', async () => {
    await store.state.upgradePlugin('', store.message)
    expect(store.messages).toEqual([['warning', 'select one']])

    store.state.cataloguePlugins.value = [entry('1.0.0', URL_V1)]
    store.watchMarks('sample')
    await store.state.upgradePlugin('sample', store.message)
    expect(store.marks).toEqual(['updating', 'downloading', 'unzipping', 'loading', undefined])
    expect(store.rows()).toEqual([expect.objectContaining({ plugin_id: 'sample', version: '1.0.0' })])
  })
})

describe('uninstallPlugin', () => {
  test('announces first, then removes the row and the folder', async () => {
    store.install('sample', '1.0.0')
    store.install('other', '1.0.0')
    await store.state.loadInstalledPlugins()
    await store.state.uninstallPlugin('sample', store.message)
    expect(store.timeline()).toEqual(['emit uninstall-plugin {"pluginId":"sample"}', 'DELETE plugins'])
    expect(store.rows().map((r) => r.plugin_id)).toEqual(['other'])
    expect(existsSync(join(store.root, 'sample'))).toBe(false)
    expect(existsSync(join(store.root, 'other'))).toBe(true)
    expect(store.state.installedPlugins.value.map((r) => r.plugin_id)).toEqual(['other'])
    expect(store.messages).toEqual([['success', 'uninstalled']])
  })

  test('a folder that cannot be deleted is only logged', async () => {
    store.install('sample', '1.0.0')
    await store.state.loadInstalledPlugins()
    rmSync(join(store.root, 'sample'), { recursive: true })
    await store.state.uninstallPlugin('sample', store.message)
    expect(store.messages).toEqual([['success', 'uninstalled']])
    expect(messages('error')).toEqual([expect.stringMatching(/^\[文件系统\] 删除文件夹失败,folder:.*sample,err:/)])
  })

  test('a relative plugin folder stops it before anything is removed', async () => {
    store.cleanup()
    store = await freshStore({ pluginPath: 'plugins' })
    store.db.prepare("INSERT INTO plugins (plugin_id, plugin_name, version, use_location, platform, url) VALUES ('sample', 's', '1', '[]', 'General', '')").run()
    await store.state.loadInstalledPlugins()
    await store.state.uninstallPlugin('sample', store.message)
    expect(store.messages).toEqual([['error', 'uninstall failed']])
    expect(store.rows()).toHaveLength(1)
    expect(store.transport.emitted).toEqual([])
  })

  test('a row without a positive id is not installed', async () => {
    store.db.prepare("INSERT INTO plugins (id, plugin_id, plugin_name, version, use_location, platform, url) VALUES (0, 'sample', 's', '1', '[]', 'General', '')").run()
    await store.state.loadInstalledPlugins()
    await store.state.uninstallPlugin('sample', store.message)
    expect(store.messages).toEqual([['warning', 'not installed']])
    expect(store.transport.emitted).toEqual([])
  })
})
