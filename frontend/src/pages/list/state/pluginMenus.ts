import { ref } from 'vue'

/** One context-menu entry a plugin adds to the list window. */
export interface PluginMenuEntry {
  pluginId: string
  labelCode: string
  /** The plugin's menu id. */
  label: string
  params: Record<string, unknown>
  /** Runs the entry's action with ordered key/value pairs (`itemId`, `filePath`). */
  onClick: (pairs: [string, unknown][]) => void | Promise<void>
}

/** Entries for image rows, and for text and code rows. */
export const imagePluginMenus = ref<PluginMenuEntry[]>([])
export const textPluginMenus = ref<PluginMenuEntry[]>([])
