import { DEFAULT_TITLE, pageWindowByRouteKey, type RouteMeta } from '@/services/window/windowRoutes'

/** What a page reports to the layout with `update-title-config`. */
export interface TitleConfig extends RouteMeta {
  title?: string
}

export interface TitleBarState {
  title: string
  showCloseBtn: boolean
  showHideBtn: boolean
  showFixedBtn: boolean
  showMinimizeBtn: boolean
  showUpdateIcon: boolean
}

const FLAG_DEFAULTS: Required<RouteMeta> = {
  showCloseBtn: true,
  showHideBtn: false,
  showFixedBtn: false,
  showMinimizeBtn: false,
  showUpdateIcon: false,
}

/** The title of a route when the page reports none: its section's title, else the built-in text. */
export function fallbackTitle(routePath: string, pages: Record<string, unknown>): string {
  const page = pageWindowByRouteKey(routePath.replace(/^\//, ''))
  if (!page) return DEFAULT_TITLE
  const title = (pages[page.label] as { title?: unknown } | undefined)?.title
  return typeof title === 'string' && title !== '' ? title : page.fallbackTitle
}

/**
 * The title bar for a page: each flag from the page's report, else the route's meta, else its
 * default; the page's title when it is a non-empty text, else the route's fallback.
 */
export function resolveTitleBar(
  config: TitleConfig,
  routePath: string,
  meta: RouteMeta,
  pages: Record<string, unknown>,
): TitleBarState {
  const flag = (name: keyof RouteMeta) => config[name] ?? meta[name] ?? FLAG_DEFAULTS[name]
  return {
    title: typeof config.title === 'string' && config.title !== '' ? config.title : fallbackTitle(routePath, pages),
    showCloseBtn: flag('showCloseBtn'),
    showHideBtn: flag('showHideBtn'),
    showFixedBtn: flag('showFixedBtn'),
    showMinimizeBtn: flag('showMinimizeBtn'),
    showUpdateIcon: flag('showUpdateIcon'),
  }
}
