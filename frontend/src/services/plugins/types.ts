// The plugin package's manifest.json and the catalogue plugins-list.json. Nothing here is
// validated when read: a field may be missing or of another type.

export interface PluginClickAction {
  /** "openWindow": open the plugin's page; "invoke": run the plugin's executable. */
  type: string
  /** Size of the plugin page window, for "openWindow". */
  width?: number
  height?: number
  /** Command text passed to the executable, for "invoke". */
  cmd?: string
  params?: unknown[]
}

export interface PluginMenu {
  /** Names the event `reload-<menuId>`, so unique across all installed plugins. */
  menuId: string
  /** Key of the entry's text among the plugin's labels. */
  labelCode: string
  click_fun: PluginClickAction
}

export interface PluginFeature {
  /** "list" for the list window's context menus, "view-page" for the plugin's own page. */
  page?: string
  /** "contextMenu" or "settings". */
  type?: string
  /** For "contextMenu": "image" or "text". */
  location?: string
  menus?: PluginMenu[]
  /** For "view-page": key of the page's title among the plugin's labels. */
  labelCode?: string
}

export interface PluginManifest {
  id: string
  name: string
  /** Dot-separated numbers, compared by `compareVersions`. */
  version: string
  /** "Windows", "Mac", "Linux" or "General" (the default). */
  platform?: string
  description?: string
  features?: PluginFeature[]
}

/** One plugin the store offers. */
export interface CatalogueEntry {
  id: string
  name: string
  version: string
  /** Address of the package; an entry without it cannot be installed. */
  downloadUrl?: string
  platform: string
  description: string
  /** Package size in bytes, for display only. */
  size: number
  /** Release channel; "GA" is that of released plugins. */
  branch: string
}
