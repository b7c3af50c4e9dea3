import { files as dataFiles, resetDataFolder, serveStores } from './fakeDataFolder'
import type { FakeTransport } from './fakeTransport'

// The installed plugins of a fake host: files under the plugin folder by absolute path, the
// settings with `pluginPath`, and the path and file commands that reach them.

export const PLUGIN_ROOT = '/home/u/.local/state/com.marn.Vellumine/plugins'

export interface FakePluginFolder {
  /** File contents by absolute path. */
  files: Map<string, string>
  /** Writes the plugin's manifest.json (an object as JSON, a text as it is). */
  setManifest(pluginId: string, manifest: unknown): void
  /** Holds every read of PATH until the returned function runs. */
  holdReads(path: string): () => void
}

export const manifestPath = (pluginId: string): string => `${PLUGIN_ROOT}/${pluginId}/manifest.json`

export function servePluginFolder(transport: FakeTransport): FakePluginFolder {
  resetDataFolder()
  dataFiles.set('settings.json', JSON.stringify({ pluginPath: PLUGIN_ROOT }))
  serveStores(transport)
  const files = new Map<string, string>()
  const held = new Map<string, Promise<void>>()
  transport
    .on('plugin:path|join', ({ paths }) => (paths as string[]).join('/').replace(/\/+/g, '/'))
    .on('plugin:path|is_absolute', ({ path }) => String(path).startsWith('/'))
    .on('plugin:os|exe_extension', () => '')
    .on('plugin:fs|exists', ({ path }) => files.has(String(path)))
    .on('plugin:fs|read_text_file', async ({ path }) => {
      await held.get(String(path))
      const text = files.get(String(path))
      if (text === undefined) throw `failed to open file at path: ${path}`
      return text
    })
  return {
    files,
    setManifest(pluginId, manifest) {
      files.set(manifestPath(pluginId), typeof manifest === 'string' ? manifest : JSON.stringify(manifest))
    },
    holdReads(path) {
      let release = () => undefined as void
      held.set(path, new Promise<void>((resolve) => (release = resolve)))
      return () => {
        held.delete(path)
        release()
      }
    },
  }
}
