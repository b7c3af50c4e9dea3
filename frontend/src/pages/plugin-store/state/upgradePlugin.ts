import { loadPluginLocales } from '@/host/locale'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { loadPluginLocale } from '@/services/locale'
import { getPluginFolder, type CatalogueEntry } from '@/services/plugins'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { installPlugin } from './installPlugin'
import { loadInstalledPlugins } from './installedList'
import { catalogueRowFields } from './pluginRows'
import { downloadAndExtractPlugin, PluginAnnouncements, settleAfterPlacement } from './pluginFiles'
import { storeText, type StoreMessages } from './storeTexts'
import { beginOperation, catalogueEntry, installedRow, isSelected, selectInstalledPlugin } from './storeState'

async function updateInstalledPluginRow(rowId: number, entry: CatalogueEntry): Promise<void> {
  const fields = await catalogueRowFields(entry)
  await (await ClipboardDB.getInstance()).updatePlugin({ ...fields, id: rowId })
}

/**
 * Updates the installed plugin PLUGIN_ID to the catalogue's version. The new package is staged and
 * swapped in by the host, so the old version keeps working until the new one is in place, and a
 * package that fails leaves it as it was. Reports through MESSAGE; never rejects.
 */
export async function upgradePlugin(pluginId: string, message: StoreMessages): Promise<void> {
  if (!pluginId) {
    message.warning(storeText('notSelectPluginHint'))
    return
  }
  const operation = beginOperation(pluginId, 'updating')
  const announcements = new PluginAnnouncements(pluginId)
  try {
    const entry = catalogueEntry(pluginId)
    const row = installedRow(pluginId)
    if (!entry) return message.warning(storeText('notPluginHint'))
    if (!row) return await installPlugin(pluginId, message)
    if (!entry.downloadUrl) return message.warning(storeText('installNotUrlHint'))

    let folder: string | undefined
    try {
      folder = await getPluginFolder(pluginId)
      operation.set('downloading')
      await downloadAndExtractPlugin(entry.downloadUrl, pluginId, operation)
    } catch (e) {
      logError('插件安装失败' + errorText(e))
      message.error(storeText('updateFailedHint'))
      return
    }

    // The old version's files are gone now: the other windows drop its entries.
    operation.set('uninstalling')
    try {
      await announcements.uninstalled()
    } catch (e) {
      logError('插件卸载失败' + errorText(e))
      message.error(storeText('updateUnInstallFailedHint'))
      return
    }

    try {
      await updateInstalledPluginRow(row.id, entry)
      operation.set('loading')
      await loadPluginLocales(pluginId)
      await loadPluginLocale()
      await loadInstalledPlugins()
      const updated = installedRow(pluginId)
      if (updated && isSelected(pluginId)) selectInstalledPlugin(updated)
      await announcements.installed()
      message.success(storeText('updateSuccessHint', { '${pluginName}': entry.name }))
    } catch (e) {
      logError('插件安装失败' + errorText(e))
      message.error(storeText('updateFailedHint'))
      await settleAfterPlacement(pluginId, folder, announcements)
      await loadInstalledPlugins()
    }
  } finally {
    operation.end()
  }
}
