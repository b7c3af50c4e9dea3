import { pluginBundleName, pluginCssName } from './paths'

/**
 * Where the app serves a file of an installed plugin: from the plugin's own folder, as the app's own
 * content, so the page's policy admits the plugin's module and style sheet without naming the asset
 * protocol. Each part is encoded as one path segment.
 */
export function pluginFileUrl(pluginId: string, fileName: string): string {
  return `/plugin-files/${encodeURIComponent(pluginId)}/${encodeURIComponent(fileName)}`
}

export const pluginBundleUrl = (pluginId: string): string => pluginFileUrl(pluginId, pluginBundleName(pluginId))
export const pluginCssUrl = (pluginId: string): string => pluginFileUrl(pluginId, pluginCssName(pluginId))
