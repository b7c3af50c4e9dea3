import type { ListItem, PluginMenuEntry } from '../state'

/** `text` for text and code rows, else the row's type. */
export type MenuType = string

/** What a card sends to open the menu for its row (or one tile of it). */
export interface CardMenuRequest {
  type: MenuType
  item: ListItem
  /** The image row's path, the right-clicked tile's path, else empty. */
  filePath: string
  index: number
}

export function menuTypeOf(rowType: string): MenuType {
  return rowType === 'code' ? 'text' : rowType
}

export type MenuAction = 'copy' | 'onTop' | 'unTop' | 'filePreview' | 'copyFile' | 'openLink' | 'edit' | 'delete' | 'plugin'

export type MenuEntry =
  | { kind: 'divider' }
  | { kind: 'action'; action: Exclude<MenuAction, 'plugin'> }
  | { kind: 'plugin'; plugin: PluginMenuEntry }

export interface MenuInputs {
  menuType: MenuType
  pinned: boolean
  filePath: string
  /** Whether the path is known to exist (the existence cache holds true for it). */
  pathExists: boolean
  textPlugins: readonly PluginMenuEntry[]
  imagePlugins: readonly PluginMenuEntry[]
}

const divider: MenuEntry = { kind: 'divider' }
const action = (name: Exclude<MenuAction, 'plugin'>): MenuEntry => ({ kind: 'action', action: name })
const plugins = (list: readonly PluginMenuEntry[]): MenuEntry[] => list.map((plugin) => ({ kind: 'plugin', plugin }))

/** The menu's entries, top to bottom. */
export function menuEntries({ menuType, pinned, filePath, pathExists, textPlugins, imagePlugins }: MenuInputs): MenuEntry[] {
  const middle: MenuEntry[] = []
  if (menuType === 'file' && filePath) {
    middle.push(divider, ...(pathExists ? [action('filePreview')] : []), action('copyFile'))
  } else if (menuType === 'image') {
    middle.push(divider, ...(pathExists ? [action('filePreview')] : []), ...plugins(imagePlugins))
  } else if (menuType === 'link') {
    middle.push(divider, action('openLink'))
  } else if (menuType === 'text') {
    middle.push(divider, action('edit'), ...plugins(textPlugins))
  }
  return [action('copy'), action(pinned ? 'unTop' : 'onTop'), ...middle, divider, action('delete')]
}

export const MENU_WIDTH = 90
const MARGIN = 10
const ENTRY_HEIGHT = 30

/** The height the menu is kept inside the window by; not its drawn height. */
export function clampHeight({ menuType, filePath, pathExists, textPlugins, imagePlugins }: MenuInputs): number {
  switch (menuType) {
    case 'image':
      return (pathExists ? 140 : 110) + ENTRY_HEIGHT * imagePlugins.length
    case 'text':
      return 140 + ENTRY_HEIGHT * textPlugins.length
    case 'link':
      return 140
    case 'file':
      if (!filePath) return 110
      return pathExists ? 170 : 140
    default:
      return 110
  }
}

/** Where the menu opens for a right-click at (LEFT, TOP), kept inside a window of the given size. */
export function menuPosition(
  left: number,
  top: number,
  height: number,
  window: { innerWidth: number; innerHeight: number },
): { left: number; top: number } {
  return {
    left: left + MENU_WIDTH > window.innerWidth ? window.innerWidth - MENU_WIDTH - MARGIN : left,
    top: top + height > window.innerHeight ? window.innerHeight - height - MARGIN : top,
  }
}
