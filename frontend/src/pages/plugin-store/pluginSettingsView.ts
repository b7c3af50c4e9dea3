import { nextTick } from 'vue'
import { pluginBundleUrl, pluginCssUrl } from '@/services/plugins'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { storeText, type StoreMessages } from './state'

// A plugin's settings view: its style sheet and module, added to the document head for one opening
// of the settings dialog. The module mounts the view into the container once that is present.

export const SETTINGS_CONTAINER_PREFIX = 'plugin-settings-container-'

/** What the dialog shows while the view loads. */
export interface SettingsViewState {
  loading: boolean
  error: string
}

type AppHost = Element & { __vue_app__?: { unmount?: () => void } }

function pluginElement<K extends 'link' | 'script'>(tag: K, pluginId: string): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag)
  element.setAttribute('data-plugin', pluginId)
  element.setAttribute('source', 'third-plugin')
  return element
}

/** Adds the script and waits for it; a load error rejects with "Script load failed". */
function runModule(script: HTMLScriptElement): Promise<void> {
  return new Promise((resolve, reject) => {
    script.addEventListener('load', () => resolve(), { once: true })
    script.addEventListener('error', () => reject(new Error('Script load failed')), { once: true })
    document.head.appendChild(script)
  })
}

/** Takes the view of the last opening away: its app, the container's content, its head elements. */
export function cleanupPluginSettings(pluginId: string): void {
  const container: AppHost | null =
    document.getElementById('plugin-settings-container') ?? document.querySelector(`[id^="${SETTINGS_CONTAINER_PREFIX}"]`)
  if (container) {
    const app = container.__vue_app__
    if (app && typeof app.unmount === 'function') app.unmount()
    container.replaceChildren()
  }
  for (const element of document.querySelectorAll(`[data-plugin="${CSS.escape(pluginId)}"]`)) element.remove()
  document.getElementById('ocr-plugin-styles')?.remove()
}

/**
 * Loads the plugin's settings view afresh: the module address carries the time, so the module runs
 * again at every opening. A failure shows the settings error in VIEW and in the message bar.
 */
export async function loadPluginSettings(pluginId: string, view: SettingsViewState, message: Pick<StoreMessages, 'error'>): Promise<void> {
  view.loading = true
  view.error = ''
  try {
    cleanupPluginSettings(pluginId)
    await nextTick()
    const link = pluginElement('link', pluginId)
    link.rel = 'stylesheet'
    link.type = 'text/css'
    link.href = pluginCssUrl(pluginId)
    document.head.appendChild(link)
    const script = pluginElement('script', pluginId)
    script.type = 'module'
    script.src = `${pluginBundleUrl(pluginId)}?t=${Date.now()}`
    await runModule(script)
    await nextTick()
  } catch (e) {
    logError('插件设置加载失败' + errorText(e))
    view.error = storeText('settings.loadFailed')
    message.error(view.error)
  } finally {
    view.loading = false
  }
}
