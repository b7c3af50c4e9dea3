import { emit } from '@/host/event'
import { fetch } from '@/host/http'
import { installPluginPackage } from '@/host/plugin'
import { deleteFolder } from '@/utils/fileSystem'
import { storedRow } from './installedList'
import type { PluginOperation } from './storeState'

export const INSTALL_PLUGIN = 'install-plugin'
export const UNINSTALL_PLUGIN = 'uninstall-plugin'
export const TOGGLE_PLUGIN_ENABLE = 'toggle-plugin-enable'

/**
 * Fetches the package through the host's HTTP client (its scope and size cap) and installs the body,
 * whatever the status. The host unpacks it into a staging folder and swaps it in only when it is
 * whole, so a refused package (an error page) leaves the installed files as they were.
 */
export async function downloadAndExtractPlugin(url: string, pluginId: string, operation: PluginOperation): Promise<void> {
  const response = await fetch(url)
  const bytes = new Uint8Array(await response.arrayBuffer())
  operation.set('unzipping')
  await installPluginPackage(pluginId, { bytes })
}

/** What the other windows have been told about one plugin during one operation. */
export class PluginAnnouncements {
  private removalSent = false
  private installSent = false

  constructor(private readonly pluginId: string) {}

  async uninstalled(): Promise<void> {
    await emit(UNINSTALL_PLUGIN, { pluginId: this.pluginId })
    this.removalSent = true
  }

  async installed(): Promise<void> {
    await emit(INSTALL_PLUGIN, { pluginId: this.pluginId })
    this.installSent = true
  }

  /** After a failure: the windows dropped the plugin's entries, yet it is still installed. */
  async restore(): Promise<void> {
    if (this.removalSent && !this.installSent) await this.installed().catch(() => undefined)
  }
}

/**
 * Settles a failure that came after a package was swapped into FOLDER. Without a row nothing is
 * installed, so the files go; with one the plugin goes on working from them. When the database
 * cannot tell, the files stay.
 */
export async function settleAfterPlacement(pluginId: string, folder: string, announcements: PluginAnnouncements): Promise<void> {
  let row
  try {
    row = await storedRow(pluginId)
  } catch {
    return
  }
  if (row) await announcements.restore()
  else await deleteFolder(folder)
}
