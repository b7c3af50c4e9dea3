import { exists } from '@/host/fs'
import { loadPluginLocales } from '@/host/locale'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { loadPluginLocale } from '@/services/locale'
import { getPluginFolder, isPlainFolderName, type CatalogueEntry } from '@/services/plugins'
import { deleteFolder } from '@/utils/fileSystem'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { loadInstalledPlugins, storedRow } from './installedList'
import { catalogueRowFields } from './pluginRows'
import { downloadAndExtractPlugin, PluginAnnouncements, settleAfterPlacement } from './pluginFiles'
import { storeText, type StoreMessages } from './storeTexts'
import { beginOperation, catalogueEntry, installedRow, isSelected, selectInstalledPlugin } from './storeState'

async function recordInstalledPlugin(entry: CatalogueEntry): Promise<void> {
  const fields = await catalogueRowFields(entry)
  await (await ClipboardDB.getInstance()).addPlugin({ ...fields, install_time: Date.now() })
}

/** The plugin's folder, for an id that is not installed yet; rejects otherwise. */
async function folderForNewPlugin(pluginId: string): Promise<string> {
  const folder = await getPluginFolder(pluginId)
  if (await storedRow(pluginId)) throw new Error(`plugin "${pluginId}" is installed already`)
  return folder
}

/** Installs the catalogue's entry PLUGIN_ID. Reports through MESSAGE; never rejects. */
export async function installPlugin(pluginId: string, message: StoreMessages): Promise<void> {
  const entry = catalogueEntry(pluginId)
  if (!entry) return
  const operation = beginOperation(pluginId, 'downloading')
  const announcements = new PluginAnnouncements(pluginId)
  const failed = (e: unknown) => {
    logError('插件安装失败' + errorText(e))
    message.error(storeText('installFailedHint'))
  }
  try {
    if (!isPlainFolderName(entry.id)) return failed(new Error(`invalid plugin id ${JSON.stringify(entry.id)}`))
    let folder: string
    try {
      folder = await folderForNewPlugin(entry.id)
      // Left from an earlier install without a row.
      if (await exists(folder)) await deleteFolder(folder)
    } catch (e) {
      return failed(e)
    }
    if (!entry.downloadUrl) {
      message.warning(storeText('installNotUrlHint'))
      return
    }
    let placed = false
    try {
      await downloadAndExtractPlugin(entry.downloadUrl, entry.id, operation)
      placed = true
      await recordInstalledPlugin(entry)
    } catch (e) {
      failed(e)
      if (placed) await settleAfterPlacement(entry.id, folder, announcements)
      return
    }
    operation.set('loading')
    await loadInstalledPlugins()
    await loadPluginLocales(entry.id)
    await loadPluginLocale()
    const row = installedRow(entry.id)
    if (row && isSelected(entry.id)) selectInstalledPlugin(row)
    message.success(storeText('installSuccessHint', { '${pluginName}': entry.name }))
    await announcements.installed()
  } catch (e) {
    // Installed, but its labels or the notice to the other windows failed.
    logError('插件安装失败' + errorText(e))
  } finally {
    operation.end()
  }
}
