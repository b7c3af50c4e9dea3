import type { GlobalThemeOverrides } from 'naive-ui'
import type { ButtonColors, ThemeColors } from '@/services/theme'
import { buildThemeOverrides } from '@/services/theme/pluginThemeOverrides'

// The preview's component kit follows the edited colours with the windows' own mapping, except that
// button borders take the button's background, and a few groups the samples do not show are left to
// the editor window's theme.

type Group = Record<string, unknown>

const STATES = ['', 'Hover', 'Focus', 'Pressed', 'Disabled']
const NOT_OVERRIDDEN = ['Popselect', 'Empty', 'Dropdown', 'Modal', 'DatePicker', 'TimePicker', 'BackTop'] as const

function previewButtons(buttons: Group, colors: ThemeColors): Group {
  const kinds: [ButtonColors, string][] = [
    [colors.button.normal, ''],
    [colors.button.primary, 'Primary'],
    [colors.button.error, 'Error'],
  ]
  for (const [kind, suffix] of kinds) {
    buttons[`border${suffix}`] = `1px solid ${kind.backgroundColor}`
    for (const state of ['Hover', 'Focus', 'Pressed']) buttons[`border${state}${suffix}`] = `1px solid ${kind.hoverBackgroundColor}`
    buttons[`borderDisabled${suffix}`] = `1px solid ${kind.disabledBackgroundColor}`
    if (!suffix) continue
    for (const state of STATES) {
      delete buttons[`textColorText${state}${suffix}`]
      delete buttons[`textColorGhost${state}${suffix}`]
    }
  }
  delete buttons.borderFocusError
  delete buttons.borderPressedError
  buttons.textColorGhost = colors.universal.text
  return buttons
}

/** The overrides of the preview's own provider, for the edited COLORS. */
export function buildPreviewOverrides(colors: ThemeColors): GlobalThemeOverrides {
  const overrides = buildThemeOverrides(colors) as Record<string, Group>
  if (!overrides.common) return {}
  for (const group of NOT_OVERRIDDEN) delete overrides[group]
  for (const shadow of ['boxShadow1', 'boxShadow2', 'boxShadow3']) delete overrides.common[shadow]
  previewButtons(overrides.Button, colors)
  delete overrides.Input.suffixTextColor
  const selectPeers = overrides.Select.peers as Record<string, Group>
  delete selectPeers.InternalSelection.arrowColor
  delete selectPeers.InternalSelectMenu.optionCheckColor
  overrides.Progress = { fillColor: colors.universal.border }
  return overrides as GlobalThemeOverrides
}
