import type { LabelSection } from '@/services/locale'
import type { Theme } from '@/services/theme'

/** One entry of the menu bar; `children` only on top-level entries. */
export interface NavMenuItem {
  key: string
  label: string
  type: 'item' | 'divider' | 'radio'
  children?: NavMenuItem[]
  onClick?: () => void
  /** Left out while true. */
  isHide?: boolean
  /** `radio` only: draws the check mark. */
  isCheck?: boolean
}

export interface NavMenuActions {
  openSettings(): void
  openPluginStore(): void
  reload(): void
  exit(): void
  openTags(): void
  toggleSearch(): void
  clearData(): void
  switchTheme(id: string): void
  checkForUpdate(): void
  openAbout(): void
}

export interface NavMenuInputs {
  /** The `menu` group of the list section. */
  labels: LabelSection
  tagsShown: boolean
  themes: readonly Theme[]
  currentThemeId: string
}

const text = (labels: LabelSection, key: string) => (typeof labels[key] === 'string' ? labels[key] : '')
const divider = (key: string): NavMenuItem => ({ key, label: '', type: 'divider' })

/** The menu bar's tree for the current texts, tag setting and themes. */
export function buildNavMenu({ labels, tagsShown, themes, currentThemeId }: NavMenuInputs, actions: NavMenuActions): NavMenuItem[] {
  const item = (key: string, labelKey: string, onClick: () => void, isHide?: boolean): NavMenuItem => ({
    key,
    label: text(labels, labelKey),
    type: 'item',
    onClick,
    ...(isHide === undefined ? {} : { isHide }),
  })
  return [
    {
      key: '程序',
      label: text(labels, 'program'),
      type: 'item',
      children: [
        item('偏好设置', 'settings', actions.openSettings),
        item('插件管理', 'pluginStore', actions.openPluginStore),
        divider('divider1'),
        item('重新加载', 'reload', actions.reload),
        item('关闭', 'exit', actions.exit),
      ],
    },
    {
      key: '数据',
      label: text(labels, 'data'),
      type: 'item',
      children: [
        item('标签管理', 'tagManger', actions.openTags, !tagsShown),
        item('搜索', 'search', actions.toggleSearch),
        divider('divider2'),
        item('清空剪贴板', 'clearData', actions.clearData),
      ],
    },
    {
      key: '主题',
      label: text(labels, 'themes'),
      type: 'item',
      children: themes.map((theme) => ({
        key: 'theme-' + theme.id,
        label: text(labels, theme.id),
        type: 'radio' as const,
        isCheck: theme.id === currentThemeId,
        onClick: () => actions.switchTheme(theme.id),
      })),
    },
    {
      key: '帮助',
      label: text(labels, 'help'),
      type: 'item',
      children: [item('检查更新', 'checkForUpdate', actions.checkForUpdate), divider('divider4'), item('关于', 'about', actions.openAbout)],
    },
  ]
}

/** The tree without hidden entries, at the top level and among the children. */
export function visibleMenu(items: readonly NavMenuItem[]): NavMenuItem[] {
  return items
    .filter((entry) => !entry.isHide)
    .map((entry) => (entry.children ? { ...entry, children: entry.children.filter((child) => !child.isHide) } : entry))
}
