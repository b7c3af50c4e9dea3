// The pages of the program: one route and one window per page. A route path is its window label in
// kebab case; the label also names the window's own section of the language data.

/** Title-bar flags a route sets; the layout reads them. */
export interface RouteMeta {
  showCloseBtn?: boolean
  showHideBtn?: boolean
  showFixedBtn?: boolean
  showMinimizeBtn?: boolean
  showUpdateIcon?: boolean
}

export interface PageWindow {
  label: string
  /** The route path below "/". */
  path: string
  meta: RouteMeta
  /** The title bar's text while the window's section has no title. */
  fallbackTitle: string
}

export const PAGE_WINDOWS: readonly PageWindow[] = [
  {
    label: 'list',
    path: 'list',
    meta: { showHideBtn: false, showFixedBtn: true, showUpdateIcon: false, showCloseBtn: false },
    fallbackTitle: '剪贴板列表',
  },
  { label: 'itemEditor', path: 'item-editor', meta: {}, fallbackTitle: '编辑项目' },
  { label: 'itemSearch', path: 'item-search', meta: {}, fallbackTitle: '搜索' },
  { label: 'settings', path: 'settings', meta: {}, fallbackTitle: '设置' },
  { label: 'themeEditor', path: 'theme-editor', meta: {}, fallbackTitle: '主题编辑器' },
  { label: 'tags', path: 'tags', meta: {}, fallbackTitle: '标签管理' },
  { label: 'about', path: 'about', meta: {}, fallbackTitle: '关于' },
  { label: 'updater', path: 'updater', meta: { showMinimizeBtn: true }, fallbackTitle: '更新' },
  { label: 'preview', path: 'preview', meta: {}, fallbackTitle: '预览' },
  { label: 'pluginView', path: 'plugin-view', meta: {}, fallbackTitle: '插件预览' },
  { label: 'pluginStore', path: 'plugin-store', meta: {}, fallbackTitle: '插件商店' },
]

/** The title of a route that names no page. */
export const DEFAULT_TITLE = 'Vellumine'

/** The page whose route key (the path without its first "/") is KEY. */
export function pageWindowByRouteKey(key: string): PageWindow | undefined {
  return PAGE_WINDOWS.find((page) => page.path === key)
}

export function pageWindowByLabel(label: string): PageWindow | undefined {
  return PAGE_WINDOWS.find((page) => page.label === label)
}

/** The page path of a window label: "/item-editor" for itemEditor. */
export function pagePath(label: string): string {
  const page = pageWindowByLabel(label)
  if (!page) throw new Error(`no page for the window ${label}`)
  return `/${page.path}`
}
