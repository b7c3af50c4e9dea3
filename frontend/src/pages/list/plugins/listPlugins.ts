import { listen, type HostEvent, type Unlisten } from '@/host/event'
import { loadPluginLocales } from '@/host/locale'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { loadPluginLocale } from '@/services/locale'
import { readPluginManifest, type PluginManifest, type PluginMenu } from '@/services/plugins'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { imagePluginMenus, textPluginMenus, type PluginMenuEntry } from '../state'
import { menuClick } from './pluginClick'

// The plugins' context-menu entries of the list window, kept in step with the plugin store's
// install, removal and enable events.

export const INSTALL_PLUGIN = 'install-plugin'
export const UNINSTALL_PLUGIN = 'uninstall-plugin'
export const TOGGLE_PLUGIN_ENABLE = 'toggle-plugin-enable'

/** The plugins whose entries are in the lists. */
export const registeredPluginIds = new Set<string>()

interface Registration {
  done: Promise<void>
  /** Set when the plugin is removed or disabled while its manifest is still being read. */
  cancelled: boolean
}

// Registrations under way, so that two that overlap add the entries once.
const pendingRegistrations = new Map<string, Registration>()

let listenerStops: Unlisten[] = []
// Counts starts and stops, so a start still installing its listeners after a stop removes them.
let lifecycle = 0

/** Appends one plugin menu's entry to LIST; a menu id that another entry has is added all the same. */
export function addPluginMenuEntry(pluginId: string, menu: PluginMenu, list: PluginMenuEntry[]): void {
  const params = menu.click_fun?.params
  list.push({
    pluginId,
    labelCode: menu.labelCode,
    label: menu.menuId,
    params: Array.isArray(params) ? params : [],
    onClick: menuClick(pluginId, menu),
  })
}

function addManifestMenus(pluginId: string, manifest: PluginManifest): void {
  const features = Array.isArray(manifest.features) ? manifest.features : []
  for (const feature of features) {
    if (feature?.page !== 'list' || feature.type !== 'contextMenu' || !Array.isArray(feature.menus)) continue
    const list = feature.location === 'image' ? imagePluginMenus : feature.location === 'text' ? textPluginMenus : undefined
    for (const menu of feature.menus) {
      if (list && typeof menu === 'object' && menu !== null) addPluginMenuEntry(pluginId, menu, list.value)
    }
  }
}

async function register(pluginId: string, registration: Registration): Promise<void> {
  try {
    const manifest = await readPluginManifest(pluginId)
    if (typeof manifest !== 'object' || manifest === null) throw new Error('未找到插件配置文件')
    if (registration.cancelled) return
    addManifestMenus(pluginId, manifest)
    registeredPluginIds.add(pluginId)
  } finally {
    if (pendingRegistrations.get(pluginId) === registration) pendingRegistrations.delete(pluginId)
  }
}

/**
 * Adds the entries of one plugin's manifest, at most once: a registered plugin, or one whose
 * registration is under way, is not read again. Rejects when the manifest cannot be read; the
 * plugin then stays unregistered.
 */
export function registerPluginMenus(pluginId: string): Promise<void> {
  if (registeredPluginIds.has(pluginId)) return Promise.resolve()
  const pending = pendingRegistrations.get(pluginId)
  if (pending) return pending.done
  const registration: Registration = { done: Promise.resolve(), cancelled: false }
  pendingRegistrations.set(pluginId, registration)
  registration.done = register(pluginId, registration)
  return registration.done
}

/** Removes one plugin's entries by its id alone: its folder may already be gone. */
export function unregisterPluginMenus(pluginId: string): void {
  const pending = pendingRegistrations.get(pluginId)
  if (pending) {
    pending.cancelled = true
    pendingRegistrations.delete(pluginId)
  }
  if (!registeredPluginIds.has(pluginId)) return
  imagePluginMenus.value = imagePluginMenus.value.filter((entry) => entry.pluginId !== pluginId)
  textPluginMenus.value = textPluginMenus.value.filter((entry) => entry.pluginId !== pluginId)
  registeredPluginIds.delete(pluginId)
}

function logLoadFailure(pluginId: string, err: unknown): void {
  logError(`插件加载失败: ${pluginId}: ${errorText(err)}`)
}

/**
 * Registers every enabled plugin with list features, one after the other in the query's order. A
 * plugin whose manifest cannot be read is logged and left out; the others still register.
 */
export async function registerListPlugins(): Promise<void> {
  const rows = await (await ClipboardDB.getInstance()).searchPlugins(null, 'list', true)
  for (const row of rows) {
    await registerPluginMenus(row.plugin_id).catch((err) => logLoadFailure(row.plugin_id, err))
  }
}

const pluginIdOf = (payload: unknown): string => {
  const id = (payload as { pluginId?: unknown } | null)?.pluginId
  return typeof id === 'string' ? id : ''
}

// Installs register whatever the plugin's row says, then bring in the plugin's labels.
async function onInstall(event: HostEvent): Promise<void> {
  const pluginId = pluginIdOf(event.payload)
  try {
    await registerPluginMenus(pluginId)
    await loadPluginLocales(pluginId)
    await loadPluginLocale()
  } catch (err) {
    logLoadFailure(pluginId, err)
  }
}

function onUninstall(event: HostEvent): void {
  unregisterPluginMenus(pluginIdOf(event.payload))
}

function onToggleEnable(event: HostEvent): void {
  const pluginId = pluginIdOf(event.payload)
  if ((event.payload as { enable?: unknown } | null)?.enable) {
    void registerPluginMenus(pluginId).catch((err) => logLoadFailure(pluginId, err))
  } else {
    unregisterPluginMenus(pluginId)
  }
}

const LISTENERS: [string, (event: HostEvent) => unknown][] = [
  [INSTALL_PLUGIN, onInstall],
  [UNINSTALL_PLUGIN, onUninstall],
  [TOGGLE_PLUGIN_ENABLE, onToggleEnable],
]

/** The start: the enabled plugins' entries, then the store's three events. Rejects when the query or a listener fails. */
export async function initListPlugins(): Promise<void> {
  const start = ++lifecycle
  await registerListPlugins()
  for (const [event, handler] of LISTENERS) {
    const stop = await listen(event, (e) => void handler(e))
    if (start !== lifecycle) {
      stop()
      return
    }
    listenerStops.push(stop)
  }
  logInfo('插件加载完成')
}

/** Stops listening; the entries stay as they are. */
export function stopListPlugins(): void {
  lifecycle++
  const stops = listenerStops
  listenerStops = []
  for (const stop of stops) stop()
}
