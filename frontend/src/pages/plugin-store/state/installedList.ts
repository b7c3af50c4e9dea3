import { ClipboardDB } from '@/services/database/ClipboardDB'
import type { PluginRecord } from '@/services/database/records'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { installedLoading, installedPlugins } from './storeState'

let generation = 0

/** Reloads `installedPlugins`; on failure the previous list stays, and only the log says so. */
export async function loadInstalledPlugins(): Promise<void> {
  const mine = ++generation
  installedLoading.value = true
  try {
    const rows = await (await ClipboardDB.getInstance()).getAllPlugins()
    if (mine === generation) installedPlugins.value = rows
  } catch (e) {
    logError('获取本地插件数据异常' + errorText(e))
  } finally {
    if (mine === generation) installedLoading.value = false
  }
}

/**
 * The plugin's row as the database holds it now. The shown list can be older (or empty after a
 * failed load), and files must never be replaced or removed on its word alone.
 */
export async function storedRow(pluginId: string): Promise<PluginRecord | undefined> {
  const rows = await (await ClipboardDB.getInstance()).getAllPlugins()
  return rows.find((row) => row.plugin_id === pluginId)
}
