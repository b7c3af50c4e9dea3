import type { PluginFields } from '@/services/database/records'
import { getManifestPages, isPlainFolderName, type CatalogueEntry, type PluginManifest } from '@/services/plugins'

// The columns of a plugin's row, from the catalogue or from a package's manifest; the page list
// always comes from the manifest that was installed.

const isText = (value: unknown): value is string => typeof value === 'string' && value !== ''

export async function catalogueRowFields(entry: CatalogueEntry): Promise<PluginFields> {
  const pages = await getManifestPages(entry.id)
  return {
    plugin_id: entry.id,
    plugin_name: entry.name,
    version: entry.version,
    use_location: JSON.stringify(pages),
    platform: entry.platform,
    url: entry.downloadUrl ?? '',
    description: entry.description,
  }
}

export async function localRowFields(manifest: PluginManifest): Promise<PluginFields> {
  const pages = await getManifestPages(manifest.id)
  return {
    plugin_id: manifest.id,
    plugin_name: manifest.name,
    version: manifest.version,
    use_location: JSON.stringify(pages),
    platform: isText(manifest.platform) ? manifest.platform : 'General',
    url: '',
    description: isText(manifest.description) ? manifest.description : '',
  }
}

/** A manifest a local install can record: an id that names one folder, a name and a version. */
export function isUsableManifest(value: unknown): value is PluginManifest {
  if (typeof value !== 'object' || value === null) return false
  const manifest = value as Record<string, unknown>
  return isPlainFolderName(manifest.id) && isText(manifest.name) && isText(manifest.version)
}
