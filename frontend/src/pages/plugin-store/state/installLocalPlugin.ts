import { open } from '@/host/dialog'
import { loadPluginLocales } from '@/host/locale'
import { installPluginPackage, readPluginPackage } from '@/host/plugin'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { loadPluginLocale } from '@/services/locale'
import { compareVersions, getPluginFolder, type PluginManifest } from '@/services/plugins'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { loadInstalledPlugins, storedRow } from './installedList'
import { PluginAnnouncements, settleAfterPlacement } from './pluginFiles'
import { isUsableManifest, localRowFields } from './pluginRows'
import { storeText, type StoreMessages } from './storeTexts'
import { beginOperation, installedRow, isSelected, LOCAL_FILE_INSTALL, selectInstalledPlugin } from './storeState'

/** A warning dialog with two buttons, as the component kit's dialog service opens it. */
export interface StoreDialog {
  warning(options: {
    title: string
    content: string
    positiveText: string
    negativeText: string
    onPositiveClick: () => void
    onNegativeClick: () => void
    onClose: () => void
    onAfterLeave: () => void
  }): unknown
}

const PACKAGE_FILTER = { name: 'Plugin Package', extensions: ['zip'] }

/** Resolves true only for the confirm button; the cancel button, closing or Escape resolve false. */
function confirmReplace(dialog: StoreDialog, name: string, oldVersion: string, newVersion: string): Promise<boolean> {
  return new Promise((resolve) => {
    dialog.warning({
      title: storeText('localInstallUpdateTitle'),
      content: storeText('localInstallUpdateContent', { '${pluginName}': name, '${oldVersion}': oldVersion, '${newVersion}': newVersion }),
      positiveText: storeText('localInstallUpdateConfirmBtn'),
      negativeText: storeText('localInstallUpdateCancelBtn'),
      onPositiveClick: () => resolve(true),
      onNegativeClick: () => resolve(false),
      onClose: () => resolve(false),
      onAfterLeave: () => resolve(false),
    })
  })
}

async function recordLocalPlugin(manifest: PluginManifest): Promise<void> {
  const fields = await localRowFields(manifest)
  await (await ClipboardDB.getInstance()).addPlugin({ ...fields, install_time: Date.now() })
}

/**
 * Installs a package the user picks on disk. Over an installed plugin only a newer version goes in,
 * after a question; it is staged and swapped in by the host, so the installed version stays until
 * the new one is in place. Reports through MESSAGE and DIALOG; never rejects.
 */
export async function installLocalPlugin(message: StoreMessages, dialog: StoreDialog): Promise<void> {
  const failed = (e: unknown) => {
    logError('本地文件安装失败' + errorText(e))
    message.error(storeText('localInstallFailedHint'))
  }
  let path: string | null
  try {
    path = await open({ multiple: false, directory: false, filters: [PACKAGE_FILTER] })
  } catch (e) {
    return failed(e)
  }
  if (!path) return

  const operation = beginOperation(LOCAL_FILE_INSTALL, 'downloading')
  let placed: { manifest: PluginManifest; folder: string; announcements: PluginAnnouncements } | undefined
  try {
    const entry = await readPluginPackage(path)
    if (!entry) return message.warning(storeText('localInstallNoManifestHint'))
    if (entry.isDirectory) return
    const manifest: unknown = JSON.parse(entry.text)
    if (!isUsableManifest(manifest)) return message.error(storeText('localInstallInvalidManifestHint'))
    const { id, name, version } = manifest

    const folder = await getPluginFolder(id)
    const row = await storedRow(id)
    if (row) {
      const order = compareVersions(version, row.version)
      if (order === 0) return message.warning(storeText('localInstallSameVersionHint', { '${pluginName}': name, '${version}': version }))
      if (order < 0) {
        return message.warning(
          storeText('localInstallOldVersionHint', { '${pluginName}': name, '${newVersion}': version, '${currentVersion}': row.version }),
        )
      }
      if (!(await confirmReplace(dialog, name, row.version, version))) return
    }

    operation.set('unzipping')
    await installPluginPackage(id, { path })
    const announcements = new PluginAnnouncements(id)
    placed = { manifest, folder, announcements }
    if (row) {
      try {
        await announcements.uninstalled()
        await (await ClipboardDB.getInstance()).removePlugin(row.id)
      } catch (e) {
        logError('插件卸载失败' + errorText(e))
        message.error(storeText('localInstallUninstallFailedHint'))
        await announcements.restore()
        return
      }
    }
    await recordLocalPlugin(manifest)

    operation.set('loading')
    await loadInstalledPlugins()
    await loadPluginLocales(id)
    await loadPluginLocale()
    await announcements.installed()
    message.success(storeText('localInstallSuccessHint', { '${pluginName}': name }))
    const added = installedRow(id)
    if (added && isSelected(id)) selectInstalledPlugin(added)
  } catch (e) {
    failed(e)
    if (placed) await settleAfterPlacement(placed.manifest.id, placed.folder, placed.announcements)
  } finally {
    operation.end()
  }
}
