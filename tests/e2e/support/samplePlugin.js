// The sample plugin of the end-to-end tests (tests/e2e/fixtures/sample-tool): its files as they lie
// in an installed plugin's folder, as a package, and its row in the history database.
import { cpSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { waitFor } from './program.js'
import { zipFile } from './zipFile.js'

export const SAMPLE_PLUGIN_ID = 'sample-tool'
export const samplePluginFolder = fileURLToPath(new URL('../fixtures/sample-tool', import.meta.url))
export const sampleManifest = JSON.parse(readFileSync(join(samplePluginFolder, 'manifest.json'), 'utf8'))

// Its labels by language id, as its locales files give them.
export const sampleLabels = Object.fromEntries(
  ['zhCN', 'enUS'].map((id) => [id, JSON.parse(readFileSync(join(samplePluginFolder, 'locales', `${id}.json`), 'utf8')).locale]),
)

function filesBelow(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name)
    return statSync(path).isDirectory() ? filesBelow(path) : [path]
  })
}

// Copies the plugin into PLUGIN_ROOT (the `pluginPath` setting) as an install leaves it; answers its folder.
export function placeSamplePlugin(pluginRoot) {
  const target = join(pluginRoot, SAMPLE_PLUGIN_ID)
  cpSync(samplePluginFolder, target, { recursive: true })
  return target
}

// The plugin as a zip package whose entries carry no Unix mode, as packages made on Windows or by
// most zip tools come: the install itself makes the executable runnable. MANIFEST's fields replace
// the fixture's own (another version of the plugin: { version: '1.1.0' }).
export function samplePluginPackage(manifest = {}) {
  return zipFile(
    filesBelow(samplePluginFolder).map((path) => {
      const name = relative(samplePluginFolder, path)
      const data = name === 'manifest.json' ? JSON.stringify({ ...sampleManifest, ...manifest }) : readFileSync(path)
      return { name, data }
    }),
  )
}

const DB = 'sqlite:clipboard.db'

// Writes the plugin's row as the store does, through PAGE's bridge, once the history's schema exists.
export async function addSamplePluginRow(page, { enable = true } = {}) {
  const invoke = (cmd, args) => page.evaluate((cmd, args) => window.__vellumine.invoke(cmd, args), cmd, args)
  await invoke('plugin:sql|load', { db: DB })
  await waitFor('the plugins table', async () => {
    await invoke('plugin:sql|select', { db: DB, query: 'SELECT 1 FROM plugins LIMIT 1', values: [] })
    return true
  })
  await invoke('plugin:sql|execute', {
    db: DB,
    query:
      'INSERT INTO plugins (plugin_id, plugin_name, version, use_location, platform, url, description, enable, install_time) ' +
      'VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)',
    values: [
      SAMPLE_PLUGIN_ID,
      sampleManifest.name,
      sampleManifest.version,
      JSON.stringify(['list', 'view-page']),
      sampleManifest.platform,
      '',
      sampleManifest.description,
      enable ? 1 : 0,
      Date.now(),
    ],
  })
}
