import { readPluginManifest } from '@/services/plugins'
import { isPluginInstalled } from './storeState'

/** Whether the installed plugin has a settings view: a feature of type "settings" in its manifest. */
export async function pluginHasSettings(pluginId: string): Promise<boolean> {
  if (!pluginId || !isPluginInstalled(pluginId)) return false
  try {
    const manifest = await readPluginManifest(pluginId)
    return Array.isArray(manifest?.features) && manifest.features.some((feature) => feature?.type === 'settings')
  } catch {
    return false
  }
}
