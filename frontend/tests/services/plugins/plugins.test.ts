import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { FakeTransport } from '../../support/fakeTransport'
import { files, resetDataFolder, serveStores } from '../../support/fakeDataFolder'
import { eventually } from '../../support/eventually'

// Installed plugin files by absolute path; the settings come through the fake stores.
const pluginFiles = new Map<string, string>()
vi.mock('@/host/fs', () => ({
  readTextFile: async (path: string) => {
    const text = pluginFiles.get(path)
    if (text === undefined) throw `failed to open file at path: ${path}`
    return text
  },
}))
vi.mock('@/host/path', () => ({
  join: async (...parts: string[]) => parts.join('/').replace(/\/+/g, '/'),
  isAbsolute: async (path: string) => path.startsWith('/'),
}))
const fetchCatalogue = vi.fn()
vi.mock('@/host/http', () => ({ fetch: (url: string) => fetchCatalogue(url) }))

import {
  catalogueFailure,
  catalogueLoading,
  cataloguePlugins,
  compareVersions,
  filterCatalogue,
  getManifestPages,
  getPluginBundlePath,
  getPluginCssPath,
  loadPluginCatalogue,
  manifestPages,
  readPluginManifest,
} from '@/services/plugins'

let host: FakeTransport

function usePluginPath(pluginPath: unknown) {
  resetDataFolder()
  files.set('settings.json', JSON.stringify({ pluginPath }))
}

beforeEach(() => {
  pluginFiles.clear()
  usePluginPath('/home/u/.local/state/com.marn.Vellumine/plugins')
  host = new FakeTransport('pluginStore')
  serveStores(host)
  host.on('get_plugin_catalogue_url', () => 'https://dl.vellumine.invalid/plugins-list.json')
  setTransport(host)
})

describe('compareVersions', () => {
  test.each([
    ['1.2', '1.2.0', 0],
    ['1.10', '1.9', 1],
    ['2', '10', -1],
    ['1.0.0-beta', '1.0.0', 0],
    ['1.0', '1.0.1', -1],
    ['2.0.1', '2.0', 1],
    ['x.1', '0.1', 0],
  ])('%s against %s gives %d', (a, b, result) => {
    expect(compareVersions(a, b)).toBe(result)
  })
})

describe('the page list', () => {
  test.each<[string, unknown, string[]]>([
    ['first appearance, without plugins', [{ page: 'list' }, { page: 'list' }, { page: 'plugins' }, { page: 'view-page' }], ['list', 'view-page']],
    ['repeats once', [{ page: 'list' }, { page: 'plugins' }, { page: 'list' }], ['list']],
    ['features without a page', [{ type: 'settings' }, { page: '' }, { page: 'view-page' }], ['view-page']],
    ['no features', undefined, []],
    ['features that are no list', 'list', []],
  ])('%s', (_, features, pages) => {
    expect(manifestPages({ features } as never)).toEqual(pages)
  })

  test('comes from the installed manifest, which must not be null', async () => {
    const folder = '/home/u/.local/state/com.marn.Vellumine/plugins/ocr'
    pluginFiles.set(`${folder}/manifest.json`, JSON.stringify({ id: 'ocr', features: [{ page: 'list' }, { page: 'view-page' }] }))
    expect(await getManifestPages('ocr')).toEqual(['list', 'view-page'])
    pluginFiles.set(`${folder}/manifest.json`, 'null')
    await expect(getManifestPages('ocr')).rejects.toThrow('未找到插件配置文件')
    pluginFiles.set(`${folder}/manifest.json`, '{"id":')
    await expect(readPluginManifest('ocr')).rejects.toThrow(SyntaxError)
  })
})

describe('plugin paths', () => {
  test('lie in the plugin folder, under the id', async () => {
    const folder = '/home/u/.local/state/com.marn.Vellumine/plugins/sample-tool'
    expect(await getPluginBundlePath('sample-tool')).toBe(`${folder}/sample-tool.bundle.js`)
    expect(await getPluginCssPath('sample-tool')).toBe(`${folder}/sample-tool.css`)
  })

  test.each(['', '.', '..', '../x', 'a/b', 'a\\b', 'C:x', 'a\0b'])('refuse the id %j', async (id) => {
    const error = `Invalid plugin id: ${JSON.stringify(id)}`
    await expect(getPluginBundlePath(id)).rejects.toThrow(error)
    await expect(readPluginManifest(id)).rejects.toThrow(error)
  })

  test.each<[unknown, string]>([
    ['', '插件路径获取失败'],
    ['plugins', '插件路径获取失败'],
    [5, '插件路径获取失败'],
  ])('refuse the plugin folder %j', async (pluginPath, error) => {
    usePluginPath(pluginPath)
    await expect(getPluginCssPath('sample')).rejects.toThrow(error)
  })
})

describe('the catalogue', () => {
  const entry = (id: string, platform: unknown, branch = 'GA') => ({ id, name: id, version: '1.0', platform, branch })
  const catalogue = [
    entry('general', 'General'),
    entry('linux', 'Linux'),
    entry('windows', 'Windows'),
    entry('mac', 'Mac'),
    entry('beta', 'General', 'beta'),
    entry('lower', 'linux'),
    entry('none', undefined),
    null,
  ]

  test.each<[string, boolean, string[], string[]]>([
    ['Linux keeps Linux and General', false, ['Linux', 'General'], ['general', 'linux']],
    ['macOS keeps Mac and General', false, ['Mac', 'General'], ['general', 'mac']],
    ['Windows keeps Windows and General', false, ['Windows', 'General'], ['general', 'windows']],
    ['a development build keeps every branch', true, ['Linux', 'General'], ['general', 'linux', 'beta']],
  ])('%s', (_, dev, platforms, ids) => {
    expect(filterCatalogue(catalogue, dev, platforms)?.map((e) => e.id)).toEqual(ids)
  })

  test('is not a catalogue unless it is a JSON array', () => {
    expect(filterCatalogue({ plugins: catalogue }, false, ['General'])).toBeUndefined()
  })

  afterEach(() => {
    vi.useRealTimers()
  })

  test('loads what runs here, keeping the loading flag 200 ms past the end', async () => {
    vi.useFakeTimers()
    fetchCatalogue.mockResolvedValueOnce({ status: 404, text: async () => JSON.stringify(catalogue) })
    const loading = loadPluginCatalogue()
    expect(catalogueLoading.value).toBe(true)
    await loading
    expect(fetchCatalogue).toHaveBeenLastCalledWith('https://dl.vellumine.invalid/plugins-list.json')
    expect(cataloguePlugins.value.map((e) => e.id)).toEqual(['general', 'linux'])
    vi.advanceTimersByTime(199)
    expect(catalogueLoading.value).toBe(true)
    vi.advanceTimersByTime(1)
    expect(catalogueLoading.value).toBe(false)
  })

  const logged = () =>
    host.calls.filter((call) => call.cmd === 'plugin:log|log').map((call) => (call.args as { message: string }).message)

  test.each<[string, () => unknown, string, string]>([
    ['no connection', () => Promise.reject('error sending request: Connection refused'), 'unreachable',
      '插件商店无法访问: error sending request: Connection refused'],
    ['a refused address', () => Promise.reject('url not allowed on the configured scope: https://elsewhere.example/'),
      'unreachable', '插件商店无法访问: url not allowed on the configured scope: https://elsewhere.example/'],
    ['a body that is not JSON', () => Promise.resolve({ text: async () => '<html>' }), 'unreadable',
      '插件商店的插件列表无法读取: the answer is not a JSON array'],
    ['JSON that is no array', () => Promise.resolve({ text: async () => '{"plugins":[]}' }), 'unreadable',
      '插件商店的插件列表无法读取: the answer is not a JSON array'],
  ])('keeps the previous list after %s, and tells and logs why', async (_, answer, failure, line) => {
    vi.useFakeTimers()
    fetchCatalogue.mockResolvedValueOnce({ text: async () => JSON.stringify([entry('kept', 'General')]) })
    await loadPluginCatalogue()
    expect(catalogueFailure.value).toBeUndefined()
    fetchCatalogue.mockImplementationOnce(answer)
    await expect(loadPluginCatalogue()).resolves.toBeUndefined()
    expect(cataloguePlugins.value.map((e) => e.id)).toEqual(['kept'])
    expect(catalogueFailure.value).toBe(failure)
    await eventually(() => expect(logged()).toEqual([line]))
    vi.advanceTimersByTime(200)
    expect(catalogueLoading.value).toBe(false)
  })

  test('an empty catalogue that was read is no failure', async () => {
    fetchCatalogue.mockImplementationOnce(() => Promise.reject('error sending request'))
    await loadPluginCatalogue()
    expect(catalogueFailure.value).toBe('unreachable')
    fetchCatalogue.mockResolvedValueOnce({ text: async () => '[]' })
    await loadPluginCatalogue()
    expect(cataloguePlugins.value).toEqual([])
    expect(catalogueFailure.value).toBeUndefined()
  })
})
