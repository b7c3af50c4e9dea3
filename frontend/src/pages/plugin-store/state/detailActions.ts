/** One action of the detail pane's button group. */
export interface ButtonGroupAction {
  key: string
  label: string
  onClick: () => void
  show: boolean
  danger: boolean
}

export interface DetailFacts {
  hasUpdate: boolean
  /** 1 enabled, 0 disabled. */
  enable: number
  /** The installed manifest has a settings feature. */
  hasSettings: boolean
}

export interface DetailHandlers {
  update(): void
  disable(): void
  enable(): void
  settings(): void
  uninstall(): void
}

/** The detail pane's actions, in their order; the group shows those whose `show` is set. */
export function detailActions(facts: DetailFacts, label: (key: string) => string, on: DetailHandlers): ButtonGroupAction[] {
  const enabled = facts.enable === 1
  const action = (key: keyof DetailHandlers, labelKey: string, show: boolean, danger = false): ButtonGroupAction => ({
    key,
    label: label(labelKey),
    onClick: on[key],
    show,
    danger,
  })
  return [
    action('update', 'updateBtn', facts.hasUpdate),
    action('disable', 'disableBtn', enabled),
    action('enable', 'enableBtn', facts.enable === 0),
    action('settings', 'settingsBtn', enabled && facts.hasSettings),
    action('uninstall', 'unInstallBtn', true, true),
  ]
}
