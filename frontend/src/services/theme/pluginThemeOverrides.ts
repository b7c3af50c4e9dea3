import type { GlobalThemeOverrides } from 'naive-ui'
import { fadeColor } from '@/utils/color'
import type { ButtonColors, ThemeColors } from './themeTypes'

const BUTTON_KINDS = [
  ['normal', ''],
  ['primary', 'Primary'],
  ['error', 'Error'],
] as const

// The component kit's 25 button variables of one kind, each name ending in the kind's suffix.
function buttonEntries(colors: ButtonColors, suffix: string): Record<string, string> {
  const entries: Record<string, string> = {
    color: colors.backgroundColor,
    colorHover: colors.hoverBackgroundColor,
    colorFocus: colors.hoverBackgroundColor,
    colorPressed: colors.hoverBackgroundColor,
    colorDisabled: colors.disabledBackgroundColor,
  }
  for (const text of ['textColor', 'textColorText', 'textColorGhost']) {
    entries[text] = colors.textColor
    entries[`${text}Hover`] = colors.hoverTextColor
    entries[`${text}Focus`] = colors.hoverTextColor
    entries[`${text}Pressed`] = colors.hoverTextColor
    entries[`${text}Disabled`] = colors.disabledTextColor
  }
  entries.border = `1px solid ${colors.textColor}`
  entries.borderHover = `1px solid ${colors.hoverTextColor}`
  entries.borderFocus = `1px solid ${colors.hoverTextColor}`
  entries.borderPressed = `1px solid ${colors.hoverTextColor}`
  entries.borderDisabled = `1px solid ${colors.disabledTextColor}`

  const named: Record<string, string> = {}
  for (const [name, value] of Object.entries(entries)) named[name + suffix] = value
  return named
}

/** The component kit's theme overrides for a window's applied colours. */
export function buildThemeOverrides(colors: Partial<ThemeColors> | undefined): GlobalThemeOverrides {
  if (!colors?.universal) return {}
  const { universal: u, button, select, menuBar } = colors as ThemeColors
  const shadow = `0 0 5px 1px ${u.border}`
  const border = `1px solid ${u.border}`
  const selectMenu = {
    optionTextColor: u.text,
    optionTextColorActive: u.text,
    optionCheckColor: u.text,
    optionOpacityDisabled: '0.6',
    optionColorPending: select?.options?.optionColorPending,
    optionColorActive: select?.options?.optionColorActive,
    optionColorActivePending: select?.options?.optionColorActivePending,
  }

  const buttons: Record<string, string> = {}
  for (const [kind, suffix] of BUTTON_KINDS) {
    if (button?.[kind]) Object.assign(buttons, buttonEntries(button[kind], suffix))
  }

  return {
    common: {
      primaryColor: u.primary,
      primaryColorHover: u.primary,
      primaryColorPressed: u.primary,
      borderRadius: '5px',
      boxShadow1: shadow,
      boxShadow2: shadow,
      boxShadow3: shadow,
    },
    Button: buttons,
    Input: {
      color: u.background,
      colorFocus: u.background,
      colorHover: u.background,
      colorDisabled: u.background,
      border,
      borderHover: u.border,
      borderFocus: u.border,
      borderDisabled: u.border,
      textColor: u.text,
      suffixTextColor: u.text,
      textColorDisabled: u.textHint,
      placeholderColor: u.textHint,
      placeholderColorDisabled: u.textHint,
      borderRadius: '5px',
    },
    Tag: {
      colorBordered: u.secondary,
      textColor: u.textHint,
      border,
      fontWeightStrong: 400 as unknown as string,
      closeIconColor: u.text,
    },
    Select: {
      peers: {
        InternalSelection: {
          textColor: u.text,
          arrowColor: u.text,
          color: u.background,
          colorActive: u.background,
          textColorDisabled: u.textHint,
          colorDisabled: u.textHint,
          placeholderColor: u.textHint,
          placeholderColorDisabled: u.textHint,
          border,
          borderHover: u.border,
          borderActive: u.border,
          borderFocus: u.border,
          borderDisabled: u.border,
        },
        InternalSelectMenu: { color: u.background, ...selectMenu },
      },
    },
    Popselect: {
      peers: {
        Popover: { color: u.background },
        InternalSelectMenu: selectMenu,
      },
    },
    Menu: {
      color: menuBar?.background,
      itemColorHover: menuBar?.itemHover,
      itemColorActive: menuBar?.itemActive,
      itemTextColor: u.text,
      itemTextColorActive: u.text,
      itemTextColorHover: u.text,
      itemTextColorActiveHover: u.text,
    },
    Switch: {
      railColor: button?.normal?.backgroundColor,
      railColorActive: button?.normal?.hoverBackgroundColor,
      buttonColor: button?.primary?.backgroundColor,
    },
    Dialog: {
      titleTextColor: u.text,
      textColor: u.text,
      iconColor: u.text,
      closeIconColor: u.text,
      closeIconColorHover: u.text,
      closeIconColorPressed: u.text,
      color: u.secondary,
      closeColorHover: u.secondary,
      closeColorPressed: u.secondary,
    },
    Empty: { textColor: u.textHint, iconColor: u.textHint },
    Scrollbar: { color: fadeColor(u.textHint), colorHover: fadeColor(u.text) },
    Slider: { railColor: u.secondary, railColorHover: u.secondary },
    Divider: { color: u.border, textColor: u.text },
    Tooltip: { color: u.background, textColor: u.text, fontSize: '12px', padding: '4px 8px' },
    Tree: {
      nodeTextColor: u.text,
      loadingColor: u.text,
      arrowColor: u.text,
      dropMarkColor: u.text,
      lineColor: u.text,
      nodeTextColorDisabled: u.textHint,
      nodeColorHover: button?.normal?.hoverBackgroundColor,
      nodeColorPressed: button?.normal?.hoverBackgroundColor,
      nodeColorActive: button?.normal?.hoverBackgroundColor,
    },
    Message: {
      color: u.background,
      colorInfo: u.background,
      colorSuccess: u.background,
      colorError: u.background,
      colorWarning: u.background,
      colorLoading: u.background,
      textColor: u.text,
      textColorInfo: u.text,
      textColorSuccess: u.text,
      textColorError: u.text,
      textColorWarning: u.text,
      textColorLoading: u.text,
    },
    Tabs: { tabTextColorLine: u.textHint, tabTextColorActiveLine: u.text, tabBorderColor: u.border },
    Progress: {
      fillColor: button?.primary?.backgroundColor,
      textColorCircle: u.text,
      textColorLineInner: button?.primary?.textColor,
      textColorLineOuter: u.textHint,
    },
    Split: { resizableTriggerColor: u.border, resizableTriggerColorHover: u.border },
    ColorPicker: { color: u.secondary, textColor: u.text },
    Collapse: {
      dividerColor: u.border,
      titleTextColor: u.text,
      textColor: u.text,
      arrowColor: u.text,
      itemMargin: '0px',
      titlePadding: '5px',
    },
    Dropdown: {
      color: u.secondary,
      optionColorHover: button?.normal?.hoverBackgroundColor,
      optionColorActive: button?.normal?.hoverBackgroundColor,
      optionTextColor: u.text,
      optionTextColorHover: button?.normal?.hoverTextColor,
      optionTextColorActive: button?.normal?.hoverTextColor,
      optionTextColorChildActive: button?.normal?.hoverTextColor,
      dividerColor: u.border,
      padding: '0',
    },
    Modal: {
      peers: {
        Card: {
          colorModal: u.background,
          textColor: u.text,
          titleTextColor: u.text,
          closeIconColor: u.text,
          closeIconColorHover: u.text,
          closeIconColorPressed: u.text,
          closeColorHover: u.textHint,
          closeColorPressed: u.textHint,
        },
      },
    },
    DatePicker: {
      panelColor: u.secondary,
      panelTextColor: u.text,
      itemTextColor: u.text,
      calendarTitleTextColor: u.text,
      iconColor: u.text,
      itemTextColorDisabled: u.textHint,
      arrowColor: u.textHint,
      iconColorDisabled: u.textHint,
      itemTextColorActive: u.background,
      itemColorHover: u.background,
      itemColorDisabled: u.background,
      calendarTitleColorHover: u.background,
      calendarDaysTextColor: u.background,
      itemColorActive: u.primary,
      panelHeaderDividerColor: u.border,
      calendarDaysDividerColor: u.border,
      panelActionDividerColor: u.border,
    },
    TimePicker: {
      panelColor: u.secondary,
      panelDividerColor: u.border,
      itemTextColor: u.text,
      iconColor: u.text,
      itemTextColorActive: u.background,
      itemColorHover: u.primary,
      iconColorDisabled: u.textHint,
    },
    BackTop: {
      color: u.secondary,
      textColor: u.text,
      iconColor: u.text,
      width: '40px',
      height: '40px',
      boxShadow: shadow,
    },
  } as GlobalThemeOverrides
}
