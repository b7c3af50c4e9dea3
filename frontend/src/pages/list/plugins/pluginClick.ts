import { emit } from '@/host/event'
import { invokeExternalPlugin } from '@/host/plugin'
import { WebviewWindow } from '@/host/window'
import { fallbackTitle } from '@/layouts/titleConfig'
import { currentLanguage, loadPageLocale } from '@/services/locale'
import { pluginExecutableName, type PluginClickAction, type PluginMenu } from '@/services/plugins'
import { createOrFocusWindow, type WindowOptions } from '@/services/window/WindowService'
import { pagePath } from '@/services/window/windowRoutes'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { writeItemToClipboard } from '../clipboardWrite'
import type { ClickPairs } from '../state'
import { clickedRow, pluginViewUrl } from './pluginViewUrl'

// What a click on a plugin's menu entry does: open the plugin's page, or run the plugin's executable
// and act on its reply.

export const PLUGIN_VIEW_LABEL = 'pluginView'

/** What a plugin's reply asks for; its `result` member holds this as a JSON text. */
export interface PluginActionResult {
  /** "openWindow" or "copyToClipboard"; anything else does nothing. */
  action?: unknown
  title?: unknown
  /** Query text added to the plugin view's address as it stands. */
  url?: unknown
  width?: unknown
  height?: unknown
  /** For "copyToClipboard". */
  text?: unknown
}

/**
 * The action of a reply text. A reply that is no JSON, or JSON null, or whose `result` is no JSON
 * text, throws; one without a `result` (or a false one), or that is no object, asks for nothing.
 */
export function readActionResult(reply: string): PluginActionResult {
  const parsed: unknown = JSON.parse(reply)
  if (parsed === null) throw new Error('the plugin answered null')
  const result = typeof parsed === 'object' ? (parsed as { result?: unknown }).result : undefined
  if (!result) return {}
  if (typeof result !== 'string') throw new Error(`the reply's result is not a JSON text: ${JSON.stringify(result)}`)
  const action: unknown = JSON.parse(result)
  return typeof action === 'object' && action !== null && !Array.isArray(action) ? action : {}
}

/** A window size from a manifest or a reply: a positive number, else nothing. */
function sizeOf(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined
}

const textOf = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined)

interface PluginViewRequest {
  url: string
  /** Else the plugin view section's title. */
  title?: string
  /** Else the host's size. */
  width?: number
  height?: number
}

/**
 * Opens the plugin view window for the clicked row. An open one, whichever plugin it shows, is told
 * to load the row (`reload-<menuId>`) and brought forward; the request is then not used.
 */
export async function openPluginView(menuId: string, pairs: ClickPairs, request: PluginViewRequest): Promise<void> {
  const open = await WebviewWindow.getByLabel(PLUGIN_VIEW_LABEL)
  if (open) {
    await emit(`reload-${menuId}`, clickedRow(pairs))
    await open.show()
    await open.setFocus()
    return
  }
  await loadPageLocale(PLUGIN_VIEW_LABEL)
  const options: Partial<WindowOptions> = {
    label: PLUGIN_VIEW_LABEL,
    title: request.title ?? fallbackTitle(pagePath(PLUGIN_VIEW_LABEL), currentLanguage.value.pages),
    url: request.url,
    // Given without a value, the host's own size applies.
    width: request.width,
    height: request.height,
    resizable: true,
    visible: true,
  }
  await createOrFocusWindow(options)
}

async function actOnReply(pluginId: string, menuId: string, pairs: ClickPairs, result: PluginActionResult): Promise<void> {
  if (result.action === 'openWindow') {
    await openPluginView(menuId, pairs, {
      url: pluginViewUrl(pluginId, pairs, textOf(result.url)),
      title: textOf(result.title),
      width: sizeOf(result.width) ?? 800,
      height: sizeOf(result.height) ?? 600,
    })
  } else if (result.action === 'copyToClipboard') {
    const text = textOf(result.text)
    // Copying nothing would empty the user's clipboard.
    if (text === undefined) throw new Error('the reply has no text to copy')
    await writeItemToClipboard({ type: 'text', content: text, file_path: null })
  }
}

/** Runs the plugin's executable for the row; every failure is logged and nothing is shown. */
export async function invokePluginMenu(pluginId: string, menuId: string, action: PluginClickAction, pairs: ClickPairs): Promise<void> {
  try {
    const reply = await invokeExternalPlugin({
      pluginId,
      pluginName: await pluginExecutableName(pluginId),
      cmd: action.cmd as string,
      payload: JSON.stringify(clickedRow(pairs)),
    })
    await actOnReply(pluginId, menuId, pairs, readActionResult(reply))
  } catch (err) {
    logError(`插件调用失败: ${errorText(err)}`)
  }
}

/** The click of one menu; a menu without a click, or of another kind, does nothing. */
export function menuClick(pluginId: string, menu: PluginMenu): (pairs: ClickPairs) => Promise<void> {
  const action: PluginClickAction | undefined = menu.click_fun
  return async (pairs) => {
    if (action?.type === 'openWindow') {
      await openPluginView(menu.menuId, pairs, {
        url: pluginViewUrl(pluginId, pairs),
        width: sizeOf(action.width),
        height: sizeOf(action.height),
      })
    } else if (action?.type === 'invoke') {
      await invokePluginMenu(pluginId, menu.menuId, action, pairs)
    }
  }
}
