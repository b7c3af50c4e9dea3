import { emit } from '@/host/event'
import { getAllWindows, WebviewWindow, type WebviewWindowOptions } from '@/host/window'
import { openLocalizedWindow } from '@/services/locale'
import { pagePath } from './windowRoutes'

// Opens the secondary windows. A window is known only by its label: asking for one that is open
// brings it forward, except the preview and the item editor, which are told to load the new input.

export interface WindowOptions extends WebviewWindowOptions {
  label: string
  title: string
  url: string
  width: number
  height: number
}

/** Every window opened here starts from these options (sizes in logical pixels). */
export const DEFAULT_WINDOW_OPTIONS: Readonly<WindowOptions> = {
  label: '',
  title: '',
  url: '',
  width: 500,
  height: 500,
  minWidth: undefined,
  minHeight: undefined,
  maxWidth: undefined,
  maxHeight: undefined,
  x: undefined,
  y: undefined,
  center: true,
  maximized: false,
  decorations: false,
  alwaysOnTop: false,
  dragDropEnabled: false,
  visible: true,
  focus: true,
  resizable: true,
  skipTaskbar: false,
  fullscreen: false,
  contentProtected: false,
  preventOverflow: true,
  incognito: true,
}

export const RELOAD_PREVIEW = 'reload-preview'
export const RELOAD_EDITOR = 'reload-editor'

async function findWindow(label: string): Promise<WebviewWindow | undefined> {
  return (await getAllWindows()).find((window) => window.label === label)
}

// The host cannot maximise on request, so toggle a window that is not maximised yet.
async function maximise(window: WebviewWindow): Promise<void> {
  if (!(await window.isMaximized())) await window.toggleMaximize()
}

/**
 * Shows and focuses the window with the options' label, or requests it with the merged options.
 * A given key replaces the default even when its value is unset. Resolves once the request is
 * made; a creation that fails (a duplicate label included) has no further effect.
 */
export async function createOrFocusWindow(options: Partial<WindowOptions>): Promise<void> {
  const merged: WindowOptions = { ...DEFAULT_WINDOW_OPTIONS, ...options }
  const open = await findWindow(merged.label)
  if (open) {
    await open.show()
    await open.setFocus()
    return
  }
  const window = new WebviewWindow(merged.label, merged)
  void window.once('created', () => {
    if (merged.maximized) void maximise(window).catch(() => undefined)
  })
  void window.once('error', () => undefined)
}

interface OpenerSpec {
  label: string
  width: number
  height: number
  /** Where the window may not be made smaller than it opens. */
  minimum?: boolean
  resizable?: boolean
}

// The target's section is loaded into this window first, for the title; when it cannot be loaded
// the opener rejects and nothing opens.
function openPage(spec: OpenerSpec, url = pagePath(spec.label)): Promise<void> {
  const options: Partial<WindowOptions> & { label: string } = {
    label: spec.label,
    url,
    width: spec.width,
    height: spec.height,
    resizable: spec.resizable ?? true,
  }
  if (spec.minimum) {
    options.minWidth = spec.width
    options.minHeight = spec.height
  }
  return openLocalizedWindow(options, createOrFocusWindow)
}

export const openSettingsWindow = () => openPage({ label: 'settings', width: 650, height: 500, minimum: true })
export const openTagsWindow = () => openPage({ label: 'tags', width: 650, height: 500, minimum: true })
export const openAboutWindow = () => openPage({ label: 'about', width: 350, height: 270, resizable: false })
export const openUpdaterWindow = () => openPage({ label: 'updater', width: 600, height: 500, resizable: false })
export const openPluginStoreWindow = () => openPage({ label: 'pluginStore', width: 800, height: 600, minimum: true })
export const openThemeEditorWindow = () => openPage({ label: 'themeEditor', width: 1000, height: 700, minimum: true })
export const openItemSearchWindow = () => openPage({ label: 'itemSearch', width: 600, height: 600, minimum: true })

/** The preview page's address for a path, the path encoded as a URI component. */
export function previewPageAddress(filePath: string, isFolder: boolean): string {
  return `${pagePath('preview')}?filePath=${encodeURIComponent(filePath)}&isFolder=${isFolder}`
}

/** An open preview switches to the new file where it stands, neither shown nor focused. */
export async function openPreviewWindow(filePath: string, isFolder: boolean): Promise<void> {
  if (await findWindow('preview')) {
    await emit(RELOAD_PREVIEW, { filePath, isFolder })
    return
  }
  await openPage({ label: 'preview', width: 600, height: 500 }, previewPageAddress(filePath, isFolder))
}

/** An open editor loads the new item where it stands, neither shown nor focused. */
export async function openItemEditorWindow(itemId: number): Promise<void> {
  if (await findWindow('itemEditor')) {
    await emit(RELOAD_EDITOR, { itemId })
    return
  }
  await openPage({ label: 'itemEditor', width: 600, height: 500 }, `${pagePath('itemEditor')}?itemId=${itemId}`)
}

/** The openers by window label; `list` is built natively and `pluginView` by the plugin features. */
export const WINDOW_OPENERS = {
  settings: openSettingsWindow,
  tags: openTagsWindow,
  about: openAboutWindow,
  updater: openUpdaterWindow,
  preview: openPreviewWindow,
  itemEditor: openItemEditorWindow,
  pluginStore: openPluginStoreWindow,
  themeEditor: openThemeEditorWindow,
  itemSearch: openItemSearchWindow,
} as const
