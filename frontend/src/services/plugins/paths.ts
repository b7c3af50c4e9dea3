import { readTextFile } from '@/host/fs'
import { exeExtension } from '@/host/os'
import { isAbsolute, join } from '@/host/path'
import { getPluginPath } from '@/services/settings'
import { invalidPluginIdError, isPlainFolderName } from './pluginId'
import type { PluginManifest } from './types'

/**
 * The plugin's folder inside the plugin folder (`pluginPath`, read at every call). Rejects an id
 * that is not one folder name, and a plugin folder that is empty or relative (with the host's
 * text), since a relative one would depend on the working folder; a stored value that is no text
 * reads as the empty default.
 */
export async function getPluginFolder(pluginId: string): Promise<string> {
  if (!isPlainFolderName(pluginId)) throw invalidPluginIdError(pluginId)
  const root = await getPluginPath()
  if (!root || !(await isAbsolute(root))) throw new Error('插件路径获取失败')
  return join(root, pluginId)
}

/** File names inside the plugin's folder. */
export const pluginBundleName = (pluginId: string): string => `${pluginId}.bundle.js`
export const pluginCssName = (pluginId: string): string => `${pluginId}.css`

/** The plugin's page bundle, whether or not it exists. */
export async function getPluginBundlePath(pluginId: string): Promise<string> {
  return join(await getPluginFolder(pluginId), pluginBundleName(pluginId))
}

/** The style sheet beside the bundle, whether or not it exists. */
export async function getPluginCssPath(pluginId: string): Promise<string> {
  return join(await getPluginFolder(pluginId), pluginCssName(pluginId))
}

/** The executable's file name in the plugin's `rust` folder: the id, "_plugin", the system's extension. */
export async function pluginExecutableName(pluginId: string): Promise<string> {
  const extension = await exeExtension()
  return `${pluginId}_plugin${extension ? `.${extension}` : ''}`
}

/** The installed manifest.json, parsed and not validated; rejects when it is missing or not JSON. */
export async function readPluginManifest(pluginId: string): Promise<PluginManifest> {
  const text = await readTextFile(await join(await getPluginFolder(pluginId), 'manifest.json'))
  return JSON.parse(text) as PluginManifest
}
