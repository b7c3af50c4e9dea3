import { ClipboardDB } from '@/services/database/ClipboardDB'
import { getPluginFolder, isPlainFolderName } from '@/services/plugins'
import { deleteFolder } from '@/utils/fileSystem'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { loadInstalledPlugins } from './installedList'
import { PluginAnnouncements } from './pluginFiles'
import { storeText, type StoreMessages } from './storeTexts'
import { beginOperation, installedRow } from './storeState'

/**
 * Removes the installed plugin PLUGIN_ID: its entries in the other windows, its row, its folder. A
 * folder that cannot be deleted is only logged. Reports through MESSAGE; never rejects.
 */
export async function uninstallPlugin(pluginId: string, message: StoreMessages): Promise<void> {
  const row = installedRow(pluginId)
  if (!row) return
  const operation = beginOperation(pluginId, 'uninstalling')
  try {
    if (row.id > 0) {
      // Worked out first: a plugin folder that is unusable stops the uninstall before anything goes.
      // A row whose id names no folder of its own has no folder to remove.
      const folder = isPlainFolderName(pluginId) ? await getPluginFolder(pluginId) : undefined
      await new PluginAnnouncements(pluginId).uninstalled()
      await (await ClipboardDB.getInstance()).removePlugin(row.id)
      if (folder) await deleteFolder(folder)
      await loadInstalledPlugins()
      message.success(storeText('uninstallSuccessHint'))
    } else {
      message.warning(storeText('notInstallHint'))
      await loadInstalledPlugins()
    }
  } catch (e) {
    logError('插件卸载失败' + errorText(e))
    message.error(storeText('uninstallFailedHint'))
  } finally {
    operation.end()
  }
}
