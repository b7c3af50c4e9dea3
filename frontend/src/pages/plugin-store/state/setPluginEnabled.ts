import { emit } from '@/host/event'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { loadInstalledPlugins } from './installedList'
import { TOGGLE_PLUGIN_ENABLE } from './pluginFiles'
import { beginOperation, installedRow, isSelected, SelectedPlugin } from './storeState'

/** How long the mark stays after the flag is stored, so the bar does not just flash. */
const MARK_LINGER_MS = 300

function showEnabled(pluginId: string, value: number): void {
  if (isSelected(pluginId)) SelectedPlugin.enable = value
  const row = installedRow(pluginId)
  if (row) row.enable = value
}

/** Enables or disables the installed plugin; a flag that cannot be stored is shown back as stored. */
export async function setPluginEnabled(pluginId: string, enable: boolean): Promise<void> {
  const operation = beginOperation(pluginId, 'loading')
  const row = installedRow(pluginId)
  const stored = row?.enable ? 1 : 0
  showEnabled(pluginId, enable ? 1 : 0)
  try {
    if (row) {
      try {
        await (await ClipboardDB.getInstance()).togglePluginEnable(row.id, enable)
      } catch (e) {
        showEnabled(pluginId, stored)
        throw e
      }
      await loadInstalledPlugins()
      await emit(TOGGLE_PLUGIN_ENABLE, { pluginId, enable })
    }
  } catch (e) {
    logError('插件启用/禁用异常' + errorText(e))
  } finally {
    setTimeout(() => operation.end(), MARK_LINGER_MS)
  }
}
