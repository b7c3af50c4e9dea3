import { pagePath } from '@/services/window/windowRoutes'
import type { ClickPairs } from '../state'

// The address of the plugin view window, which the plugin page and the plugin's own code read as a
// URL query.

/** "key=value&" for each pair in order, both encoded as URI components; null reads "null". */
export function pairsText(pairs: ClickPairs): string {
  return pairs.map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(String(value))}&`).join('')
}

/**
 * "/plugin-view?pluginId=<id>&" with the pairs text, then "&" and the query text a plugin's reply
 * asked for, as the plugin wrote it.
 */
export function pluginViewUrl(pluginId: string, pairs: ClickPairs, replyQuery?: string): string {
  const url = `${pagePath('pluginView')}?pluginId=${encodeURIComponent(pluginId)}&${pairsText(pairs)}`
  return replyQuery ? `${url}&${replyQuery}` : url
}

/** The payload of `reload-<menuId>` and of the executable's call: the pairs as one object, in order. */
export function clickedRow(pairs: ClickPairs): Record<string, unknown> {
  return Object.fromEntries(pairs)
}
