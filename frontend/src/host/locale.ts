import { invoke } from './core'

/** One language the host has loaded, as the language select offers it. */
export interface LocaleListEntry {
  id: string
  name: string
}

/** The component kit's locale id of the current language ("zhCN" while none is loaded). */
export function getUiLocale(): Promise<string> {
  return invoke<string>('get_ui_locale')
}

/**
 * One section of the current language's label texts, parsed. The host answers JSON text; an answer
 * that is not JSON rejects like a failed command.
 */
export async function getPageLocale(page: string): Promise<unknown> {
  return JSON.parse(await invoke<string>('get_page_locale', { page }))
}

/** Every loaded language, in the host's order. */
export async function getLocales(): Promise<LocaleListEntry[]> {
  return JSON.parse(await invoke<string>('get_locales')) as LocaleListEntry[]
}

/** Makes the id the host's current language and rebuilds the tray menu in it. */
export async function updateCurrentLocale(locale: string): Promise<void> {
  await invoke('update_current_locale', { locale })
}

/** Merges one plugin's language files into the host's languages. */
export async function loadPluginLocales(pluginId: string): Promise<void> {
  await invoke('load_plugin_locales', { pluginId })
}
