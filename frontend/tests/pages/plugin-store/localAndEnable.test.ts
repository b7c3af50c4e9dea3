import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { messages } from '../../support/logSpy'
import { freshStore, manifestText, packageText } from './storeHarness'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))
vi.mock('@/host/http', () => import('./fakeFetch'))
vi.mock('@/host/path', () => import('./nodePath'))

const NOW = 1_700_000_000_000

const samplePackage = (version: string, manifest: Record<string, unknown> = {}) =>
  packageText({
    'manifest.json': manifestText({ id: 'sample', name: 'Sample', version, features: [{ page: 'list' }], ...manifest }),
    'sample.bundle.js': `v${version}`,
  })

let store: Awaited<ReturnType<typeof freshStore>>

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'], now: NOW })
  store = await freshStore()
})

afterEach(() => {
  store.cleanup()
  vi.useRealTimers()
})

describe('installLocalPlugin', () => {
  test('a new package: the dialog, the files, the row with the manifest defaults, then the announcement', async () => {
    store.chosen = store.writePackage('sample', samplePackage('1.0.0'))
    store.watchMarks('local-file-install')
    await store.state.installLocalPlugin(store.message, store.dialog)

    const open = store.transport.calls.find((c) => c.cmd === 'plugin:dialog|open')
    expect(open?.args).toEqual({ options: { multiple: false, directory: false, filters: [{ name: 'Plugin Package', extensions: ['zip'] }] } })
    expect(store.marks).toEqual(['downloading', 'unzipping', 'loading', undefined])
    expect(store.timeline()).toEqual(['install_plugin_package', 'INSERT plugins', 'load_plugin_locales', 'reload plugin labels', 'emit install-plugin {"pluginId":"sample"}'])
    expect(store.rows()).toEqual([
      {
        id: 1,
        plugin_id: 'sample',
        plugin_name: 'Sample',
        version: '1.0.0',
        use_location: '["list"]',
        platform: 'General',
        url: '',
        enable: 1,
        description: '',
        install_time: NOW,
      },
    ])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'v1.0.0' })
    expect(store.messages).toEqual([['success', 'installed local Sample']])
    expect(store.state.pluginOperationStates.size).toBe(0)
  })

  test.each<[string, string | (() => string), [string, string][], string[]]>([
    ['a package without a manifest', () => packageText({ 'readme.txt': 'x' }), [['warning', 'no manifest']], []],
    ['a manifest entry that is a folder', () => packageText({ 'plugin/manifest.json/': '' }), [], []],
    ['a manifest without a name', () => packageText({ 'manifest.json': manifestText({ id: 'sample', version: '1' }) }), [['error', 'invalid manifest']], []],
    ['a manifest with an empty version', () => packageText({ 'manifest.json': manifestText({ id: 'sample', name: 'S', version: '' }) }), [['error', 'invalid manifest']], []],
    ['an id that climbs out', () => packageText({ 'manifest.json': manifestText({ id: '..', name: 'S', version: '1' }) }), [['error', 'invalid manifest']], []],
    ['a manifest that is not JSON', () => packageText({ 'manifest.json': '{id:' }), [['error', 'local install failed']], ['本地文件安装失败']],
    ['a file that is no zip', () => 'PK? no', [['error', 'local install failed']], ['本地文件安装失败']],
    [
      'a package whose manifest lies in a subfolder',
      () => packageText({ 'plugin/manifest.json': manifestText({ id: 'sample', name: 'S', version: '1' }) }),
      [['error', 'local install failed']],
      ['本地文件安装失败'],
    ],
  ])('%s: its message, and nothing is written', async (_name, text, shown, logged) => {
    store.chosen = store.writePackage('pkg', typeof text === 'function' ? text() : text)
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.messages).toEqual(shown)
    expect(messages('error').map((m) => m.replace(/^(本地文件安装失败).*/s, '$1'))).toEqual(logged)
    expect(store.rows()).toEqual([])
    expect(existsSync(join(store.root, 'sample'))).toBe(false)
    expect(store.transport.emitted).toEqual([])
    expect(store.state.pluginOperationStates.size).toBe(0)
  })

  test('a cancelled dialog does nothing at all', async () => {
    store.chosen = null
    store.watchMarks('local-file-install')
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.marks).toEqual([])
    expect(store.messages).toEqual([])
  })

  test.each<[string, string, [string, string][]]>([
    ['the installed version', '1.2.0', [['warning', 'same Sample 1.2.0 ${version}']]],
    ['the installed version written longer', '1.2', [['warning', 'same Sample 1.2 ${version}']]],
    ['an older version', '1.1.9', [['warning', 'older Sample 1.1.9 < 1.2.0']]],
  ])('%s warns and changes nothing', async (_name, version, shown) => {
    store.install('sample', '1.2.0', { 'sample.bundle.js': 'old' })
    store.chosen = store.writePackage('sample', samplePackage(version))
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.messages).toEqual(shown)
    expect(store.dialogAnswers).toEqual([])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'old' })
    expect(store.rows()).toEqual([expect.objectContaining({ version: '1.2.0' })])
  })

  test('a newer version asks; declined, nothing changes', async () => {
    store.install('sample', '1.2.0', { 'sample.bundle.js': 'old' })
    store.chosen = store.writePackage('sample', samplePackage('1.10.0'))
    store.confirm = false
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.dialogAnswers).toEqual([{ title: 'update?', content: 'Sample 1.2.0 -> 1.10.0', buttons: ['yes', 'no'] }])
    expect(store.timeline()).toEqual([])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'old' })
  })

  test('a newer version, confirmed: swapped in, then the old row goes and the new one comes', async () => {
    const oldId = store.install('sample', '1.2.0', { 'sample.bundle.js': 'old', 'stale.txt': 'x' }, 0)
    store.chosen = store.writePackage('sample', samplePackage('2.0.0', { platform: 'Linux', description: 'new' }))
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.timeline()).toEqual([
      'install_plugin_package',
      'emit uninstall-plugin {"pluginId":"sample"}',
      'DELETE plugins',
      'INSERT plugins',
      'load_plugin_locales',
      'reload plugin labels',
      'emit install-plugin {"pluginId":"sample"}',
    ])
    expect(store.rows()).toEqual([
      expect.objectContaining({ plugin_id: 'sample', version: '2.0.0', platform: 'Linux', description: 'new', url: '', enable: 1 }),
    ])
    expect(store.rows()[0].id).not.toBe(oldId)
    expect(store.folderFiles('sample')).toEqual({ 'manifest.json': expect.any(String), 'sample.bundle.js': 'v2.0.0' })
    expect(store.messages).toEqual([['success', 'installed local Sample']])
  })

  test('a newer package that is refused leaves the installed version and tells no window', async () => {
    store.install('sample', '1.2.0', { 'sample.bundle.js': 'old' })
    store.chosen = store.writePackage('sample', packageText({ 'sub/manifest.json': manifestText({ id: 'sample', name: 'S', version: '2' }) }))
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.messages).toEqual([['error', 'local install failed']])
    expect(store.folderFiles('sample')).toMatchObject({ 'sample.bundle.js': 'old' })
    expect(store.rows()).toEqual([expect.objectContaining({ version: '1.2.0' })])
    expect(store.transport.emitted).toEqual([])
  })

  test('a manifest that is null once placed leaves no files behind', async () => {
    store.chosen = store.writePackage('sample', packageText({ 'manifest.json': 'null', 'a.txt': 'a' }))
    // read_plugin_package sees a usable manifest; the one placed is null.
    store.transport.on('read_plugin_package', () => ({ name: 'manifest.json', isDirectory: false, text: manifestText({ id: 'sample', name: 'S', version: '1' }) }))
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.messages).toEqual([['error', 'local install failed']])
    expect(existsSync(join(store.root, 'sample'))).toBe(false)
    expect(store.rows()).toEqual([])
  })

  test('the old row that cannot be removed keeps the plugin installed, and the windows get it back', async () => {
    store.install('sample', '1.0.0')
    store.chosen = store.writePackage('sample', samplePackage('2.0.0'))
    const execute = store.transport.handler('plugin:sql|execute')
    store.transport.on('plugin:sql|execute', (args) => {
      if (/^DELETE FROM plugins/.test(String(args.query))) throw 'database is locked'
      return execute(args)
    })
    await store.state.installLocalPlugin(store.message, store.dialog)
    expect(store.messages).toEqual([['error', 'old version stays']])
    expect(messages('error')).toEqual(['插件卸载失败database is locked'])
    expect(store.rows()).toEqual([expect.objectContaining({ version: '1.0.0' })])
    expect(store.transport.emitted.map((e) => e.event)).toEqual(['uninstall-plugin', 'install-plugin'])
  })
})

describe('setPluginEnabled', () => {
  test('shows the flag at once, stores it, announces it, and keeps the mark 300 ms', async () => {
    store.install('sample', '1.0.0')
    await store.state.loadInstalledPlugins()
    store.state.selectInstalledPlugin(store.state.installedPlugins.value[0])
    store.watchMarks('sample')

    const running = store.state.setPluginEnabled('sample', false)
    expect(store.state.SelectedPlugin.enable).toBe(0)
    expect(store.state.installedPlugins.value[0].enable).toBe(0)
    await running

    expect(store.rows()[0].enable).toBe(0)
    expect(store.timeline()).toEqual(['UPDATE plugins', 'emit toggle-plugin-enable {"pluginId":"sample","enable":false}'])
    expect(store.marks).toEqual(['loading'])
    vi.advanceTimersByTime(299)
    expect(store.state.pluginOperationStates.get('sample')).toBe('loading')
    vi.advanceTimersByTime(1)
    expect(store.marks).toEqual(['loading', undefined])
  })

  test('a flag that cannot be stored is shown back as stored, and logged', async () => {
    store.install('sample', '1.0.0')
    await store.state.loadInstalledPlugins()
    store.state.selectInstalledPlugin(store.state.installedPlugins.value[0])
    store.transport.on('plugin:sql|execute', () => {
      throw 'attempt to write a readonly database'
    })
    await store.state.setPluginEnabled('sample', false)
    expect(store.state.SelectedPlugin.enable).toBe(1)
    expect(store.state.installedPlugins.value[0].enable).toBe(1)
    expect(messages('error')).toEqual(['插件启用/禁用异常attempt to write a readonly database'])
    expect(store.transport.emitted).toEqual([])
  })

  test('a later operation keeps its mark when an earlier one lets go', async () => {
    store.install('sample', '1.0.0')
    await store.state.loadInstalledPlugins()
    await store.state.setPluginEnabled('sample', false)
    const uninstalling = store.state.uninstallPlugin('sample', store.message)
    expect(store.state.pluginOperationStates.get('sample')).toBe('uninstalling')
    vi.advanceTimersByTime(300)
    expect(store.state.pluginOperationStates.get('sample')).toBe('uninstalling')
    await uninstalling
  })
})

describe('the installed list and the selection', () => {
  test('a failed reload keeps the previous list and is logged', async () => {
    store.install('sample', '1.0.0')
    await store.state.loadInstalledPlugins()
    store.transport.on('plugin:sql|select', () => {
      throw 'no such table: plugins'
    })
    await store.state.loadInstalledPlugins()
    expect(store.state.installedPlugins.value.map((r) => r.plugin_id)).toEqual(['sample'])
    expect(store.state.installedLoading.value).toBe(false)
    expect(messages('error')).toEqual(['获取本地插件数据异常no such table: plugins'])
  })

  test.each([
    ['1.0', '1.0.0', true],
    ['1.1', '1.0', true],
    ['1.0.0', '1.0.0', false],
    ['1.0.0', undefined, false],
  ])('installed %s against the catalogue %s: an update is %s', async (installed, offered, update) => {
    store.install('sample', installed)
    await store.state.loadInstalledPlugins()
    store.state.cataloguePlugins.value = offered
      ? [{ id: 'sample', name: 'Sample', version: offered, platform: 'General', description: '', size: 1, branch: 'GA' }]
      : []
    expect(store.state.hasPluginUpdate('sample')).toBe(update)
    expect(store.state.isPluginInstalled('sample')).toBe(true)
  })

  test('a catalogue entry takes id and enable from its row, else 1; clearing empties the selection', async () => {
    const id = store.install('sample', '1.0.0', {}, 0)
    await store.state.loadInstalledPlugins()
    const offered = { id: 'sample', name: 'Sample', version: '2.0.0', downloadUrl: 'https://x/s.zip', platform: 'Mac', description: 'd', size: 1, branch: 'GA' }
    store.state.selectCataloguePlugin(offered)
    expect({ ...store.state.SelectedPlugin }).toEqual({
      id,
      pluginId: 'sample',
      pluginName: 'Sample',
      version: '2.0.0',
      platform: 'Mac',
      url: 'https://x/s.zip',
      description: 'd',
      enable: 0,
    })
    store.state.selectCataloguePlugin({ ...offered, id: 'new' })
    expect(store.state.SelectedPlugin).toMatchObject({ id: 1, pluginId: 'new', enable: 1 })
    store.state.clearPluginSelection()
    expect(store.state.SelectedPlugin).toMatchObject({ id: null, pluginId: '' })
  })
})
