import { reactive, ref } from 'vue'
import type { PluginRecord } from '@/services/database/records'
import { catalogueFailure, cataloguePlugins, catalogueLoading, type CatalogueEntry } from '@/services/plugins'

// The plugin store window's state, shared by all its components (one copy per window).

export { catalogueFailure, cataloguePlugins, catalogueLoading }

/** What an operation is doing for a plugin; shown in the detail pane under the label of that name. */
export type PluginInstallState = 'downloading' | 'unzipping' | 'loading' | 'uninstalling' | 'updating'

/** The local install's key: its plugin id is unknown until the package's manifest is read. */
export const LOCAL_FILE_INSTALL = 'local-file-install'

/** The `plugins` rows, newest install first. */
export const installedPlugins = ref<PluginRecord[]>([])
export const installedLoading = ref(false)

/** Plugin id -> the state of the operation running for it; an entry exists only while one runs. */
export const pluginOperationStates = reactive(new Map<string, PluginInstallState>())

/** The plugin the detail pane shows. */
export interface PluginSelection {
  /** The row's id; 1 for a catalogue entry without a row; null with nothing selected. */
  id: number | null
  pluginId: string
  pluginName: string
  version: string
  platform: string
  url: string
  description: string
  /** 1 enabled, 0 disabled; 1 for a catalogue entry without a row. */
  enable: number
}

function noSelection(): PluginSelection {
  return { id: null, pluginId: '', pluginName: '', version: '', platform: '', url: '', description: '', enable: 1 }
}

export const SelectedPlugin = reactive<PluginSelection>(noSelection())

export function installedRow(pluginId: string): PluginRecord | undefined {
  return installedPlugins.value.find((row) => row.plugin_id === pluginId)
}

export function catalogueEntry(pluginId: string): CatalogueEntry | undefined {
  return cataloguePlugins.value.find((entry) => entry.id === pluginId)
}

export function isPluginInstalled(pluginId: string): boolean {
  return installedRow(pluginId) !== undefined
}

/** Any difference of the version texts counts, an older catalogue version too. */
export function hasPluginUpdate(pluginId: string): boolean {
  const row = installedRow(pluginId)
  const entry = catalogueEntry(pluginId)
  return row !== undefined && entry !== undefined && row.version !== entry.version
}

export function selectInstalledPlugin(row: PluginRecord): void {
  Object.assign(SelectedPlugin, {
    id: row.id,
    pluginId: row.plugin_id,
    pluginName: row.plugin_name,
    version: row.version,
    platform: row.platform,
    url: row.url,
    description: row.description ?? '',
    enable: row.enable ? 1 : 0,
  })
}

export function selectCataloguePlugin(entry: CatalogueEntry): void {
  const row = installedRow(entry.id)
  Object.assign(SelectedPlugin, {
    id: row ? row.id : 1,
    pluginId: entry.id,
    pluginName: entry.name,
    version: entry.version,
    platform: entry.platform,
    url: entry.downloadUrl ?? '',
    description: entry.description ?? '',
    enable: row ? (row.enable ? 1 : 0) : 1,
  })
}

export function clearPluginSelection(): void {
  Object.assign(SelectedPlugin, noSelection())
}

export function isSelected(pluginId: string): boolean {
  return SelectedPlugin.id !== null && SelectedPlugin.pluginId === pluginId
}

/** One running operation's entry in `pluginOperationStates`. */
export interface PluginOperation {
  set(state: PluginInstallState): void
  /** Removes the entry, unless a later operation for the same key has taken it over. */
  end(): void
}

const owners = new Map<string, symbol>()

/** Marks KEY with STATE for an operation that starts now. */
export function beginOperation(key: string, state: PluginInstallState): PluginOperation {
  const owner = Symbol(key)
  owners.set(key, owner)
  pluginOperationStates.set(key, state)
  return {
    set(next) {
      if (owners.get(key) === owner) pluginOperationStates.set(key, next)
    },
    end() {
      if (owners.get(key) !== owner) return
      owners.delete(key)
      pluginOperationStates.delete(key)
    },
  }
}

export type PluginStoreTab = 'local' | 'store'

/** The tab over the list; the window opens on the installed plugins. */
export const pluginStoreTab = ref<PluginStoreTab>('local')
