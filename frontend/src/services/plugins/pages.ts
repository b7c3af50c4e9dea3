import { readPluginManifest } from './paths'
import type { PluginManifest } from './types'

/**
 * The pages a manifest's features apply to, as the plugin's row records them: the distinct
 * non-empty `page` values in order of first appearance, without "plugins".
 */
export function manifestPages(manifest: Pick<PluginManifest, 'features'>): string[] {
  const pages: string[] = []
  const features = Array.isArray(manifest.features) ? manifest.features : []
  for (const feature of features) {
    const page = feature?.page
    if (typeof page === 'string' && page !== '' && page !== 'plugins' && !pages.includes(page)) pages.push(page)
  }
  return pages
}

/** The page list of the installed plugin's manifest; rejects as `readPluginManifest` does. */
export async function getManifestPages(pluginId: string): Promise<string[]> {
  const manifest = await readPluginManifest(pluginId)
  if (manifest === null) throw new Error('未找到插件配置文件')
  return manifestPages(manifest)
}
