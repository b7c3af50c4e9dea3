import { ref } from 'vue'

/** What the context menu hands a plugin entry: `itemId` then `filePath` of the clicked row, in order. */
export type ClickPairs = [string, unknown][]

/** One context-menu entry a plugin adds to the list window. */
export interface PluginMenuEntry {
  pluginId: string
  /** Key of the entry's text among the plugin's labels. */
  labelCode: string
  /** The plugin's menu id. */
  label: string
  /** The `params` of the menu's click, kept with the entry. */
  params: unknown[]
  onClick: (pairs: ClickPairs) => Promise<void>
}

/** Entries for image rows, and for text and code rows. */
export const imagePluginMenus = ref<PluginMenuEntry[]>([])
export const textPluginMenus = ref<PluginMenuEntry[]>([])
