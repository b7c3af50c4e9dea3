import type { PluginRecord } from '@/services/database/records'
import type { CatalogueEntry } from '@/services/plugins'
import { hasPluginUpdate, isPluginInstalled, pluginOperationStates } from './storeState'

// What the button column of a list row shows: the first rule that applies.

export type StoreRowButton = 'progress' | 'update' | 'installed' | 'install'
export type LocalRowButton = 'progress' | 'update' | 'disable' | 'enable'

export function storeRowButton(entry: CatalogueEntry): StoreRowButton {
  if (pluginOperationStates.has(entry.id)) return 'progress'
  if (hasPluginUpdate(entry.id)) return 'update'
  if (isPluginInstalled(entry.id)) return 'installed'
  return 'install'
}

export function localRowButton(row: PluginRecord): LocalRowButton {
  if (pluginOperationStates.has(row.plugin_id)) return 'progress'
  if (hasPluginUpdate(row.plugin_id)) return 'update'
  return row.enable ? 'disable' : 'enable'
}
