import { exists } from '@/host/fs'
import type { LanguagePages } from '@/services/locale'
import {
  getPluginBundlePath,
  getPluginCssPath,
  pluginBundleUrl,
  pluginCssUrl,
  readPluginManifest,
  type PluginManifest,
} from '@/services/plugins'

// The plugin page: the plugin's style sheet and module from its own folder, and its element, which
// the module defines. The plugin draws everything else.

export const PLUGIN_CONTAINER_ID = 'plugin-container'

/** The element the plugin's bundle defines: the plugin id followed by "-plugin-ui". */
export const pluginHostElement = (pluginId: string): string => `${pluginId}-plugin-ui`

/** The title key of the manifest's page feature; the last one counts. Empty without one. */
export function viewPageLabelCode(manifest: PluginManifest): string {
  const features = Array.isArray(manifest.features) ? manifest.features : []
  let labelCode = ''
  for (const feature of features) {
    if (feature?.page === 'view-page' && typeof feature.labelCode === 'string') labelCode = feature.labelCode
  }
  return labelCode
}

/** The plugin's label under LABELCODE, else the plugin view section's title, else the built-in text. */
export function pluginPageTitle(pages: LanguagePages, pluginId: string, labelCode: string): string {
  const label = pages.plugins?.[pluginId]?.[labelCode]
  if (typeof label === 'string' && label !== '') return label
  const title = pages.pluginView?.title
  return typeof title === 'string' && title !== '' ? title : '插件视图'
}

function appendToHead(element: HTMLElement): void {
  document.head.appendChild(element)
}

/**
 * Loads the plugin into CONTAINER: reads its manifest (a failure rejects before anything is added),
 * reports the title key, adds the style sheet and the module when their files exist, and puts the
 * plugin's element in place; the module upgrades it when it runs.
 */
export async function mountPluginPage(container: HTMLElement, pluginId: string, onLabelCode: (labelCode: string) => void): Promise<void> {
  const manifest = await readPluginManifest(pluginId)
  if (typeof manifest !== 'object' || manifest === null) throw new Error('未找到插件配置文件')
  onLabelCode(viewPageLabelCode(manifest))

  if (await exists(await getPluginCssPath(pluginId))) {
    const link = document.createElement('link')
    link.rel = 'stylesheet'
    link.type = 'text/css'
    link.dataset.plugin = pluginId
    link.href = pluginCssUrl(pluginId)
    appendToHead(link)
  }
  if (await exists(await getPluginBundlePath(pluginId))) {
    const script = document.createElement('script')
    script.type = 'module'
    script.src = pluginBundleUrl(pluginId)
    appendToHead(script)
  }
  container.replaceChildren(document.createElement(pluginHostElement(pluginId)))
}
