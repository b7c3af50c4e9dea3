// The eight colour sections of the editor, in the order shown. Each row names its label under
// pages.themeEditor.editor.<section> and the colour it edits as a dotted path in ThemeColors.

export interface ColorRow {
  /** The label's key inside the section's label group (a kind's subgroup for the buttons). */
  label: string
  /** "universal.primary", "button.normal.backgroundColor", ... */
  field: string
}

export interface ColorSection {
  /** The section's label group under pages.themeEditor.editor; it also holds the title. */
  key: string
  rows: ColorRow[]
}

const BUTTON_FIELDS: [label: string, field: string][] = [
  ['bgColor', 'backgroundColor'],
  ['hoverBgColor', 'hoverBackgroundColor'],
  ['disableBgColor', 'disabledBackgroundColor'],
  ['textColor', 'textColor'],
  ['textHoverColor', 'hoverTextColor'],
  ['textDisableColor', 'disabledTextColor'],
]

const rows = (group: string, pairs: [label: string, key: string][]): ColorRow[] =>
  pairs.map(([label, key]) => ({ label, field: `${group}.${key}` }))

export const COLOR_SECTIONS: readonly ColorSection[] = [
  {
    key: 'global',
    rows: rows('universal', [
      ['primaryColor', 'primary'],
      ['secondaryColor', 'secondary'],
      ['backgroundColor', 'background'],
      ['deleteColor', 'delete'],
      ['textColor', 'text'],
      ['hintTextColor', 'textHint'],
      ['borderColor', 'border'],
    ]),
  },
  {
    key: 'button',
    rows: ['primary', 'normal', 'error'].flatMap((kind) =>
      BUTTON_FIELDS.map(([label, key]) => ({ label: `${kind}.${label}`, field: `button.${kind}.${key}` })),
    ),
  },
  {
    key: 'select',
    rows: rows('select.options', [
      ['hoverBgColor', 'optionColorPending'],
      ['activeBgColor', 'optionColorActive'],
      ['activeHoverBgColor', 'optionColorActivePending'],
    ]),
  },
  {
    key: 'titleBar',
    rows: rows('titleBar', [
      ['bgColor', 'backgroundColor'],
      ['btnHoverBgColor', 'btnHoverBackgroundColor'],
      ['closeBtnHoverBgColor', 'closeBtnHoverBackgroundColor'],
    ]),
  },
  {
    key: 'menuBar',
    rows: rows('menuBar', [
      ['bgColor', 'background'],
      ['hoverBgColor', 'itemHover'],
      ['activeBgColor', 'itemActive'],
    ]),
  },
  {
    key: 'customCard',
    rows: rows('customCard', [
      ['bgColor', 'background'],
      ['hoverBgColor', 'backgroundHover'],
    ]),
  },
  {
    key: 'audio',
    rows: rows('wavesurfer', [
      ['waveColor', 'waveColor'],
      ['cursorColor', 'cursorColor'],
      ['progressColor', 'progressColor'],
    ]),
  },
  {
    key: 'textEditor',
    rows: rows('editor', [
      ['bgColor', 'backgroundColor'],
      ['lineNumberBgColor', 'lineNumberBackgroundColor'],
      ['lineNumberActiveBgColor', 'lineNumberBackgroundColorActive'],
    ]),
  },
]

type Tree = Record<string, unknown>

/** The text at a dotted PATH of a record; undefined where the path leads nowhere. */
export function readPath(record: object, path: string): unknown {
  let value: unknown = record
  for (const part of path.split('.')) value = (value as Tree | undefined)?.[part]
  return value
}

/** Sets the text at a dotted PATH whose groups exist. */
export function writePath(record: object, path: string, value: string): void {
  const parts = path.split('.')
  const last = parts.pop()!
  const group = parts.reduce<Tree>((node, part) => node[part] as Tree, record as Tree)
  group[last] = value
}
