import definitions from './settingDefinitions.json'

// Every key of settings.json, declared once: its default, when a getter falls back to it, the log
// text of its setter and, where the settings window bounds it, its range.

export interface SettingsValues {
  theme: string
  powerOnSelfStart: boolean
  replaceGlobalHotkey: boolean
  languages: string
  maxHistoryItems: number
  dataRetentionDays: number
  autoCheckUpdate: boolean
  updateMode: string
  autoCheckUpdateInterval: number
  enableTag: boolean
  bindTagBtnShowLocation: string
  windowWidth: number
  windowHeight: number
  autoHideWindow: boolean
  alwaysOnTop: boolean
  newVersionAlertMode: string
  enableAnimationEffects: boolean
  animationDuration: number
  animationSpeedLevel: string
  autoGoToLatestData: boolean
  tagListLocation: string
  displayThumbnailImage: boolean
  imageBasePath: string
  enableImageSave: boolean
  pluginPath: string
  displayDetailTime: boolean
  backgroundAnimationEffect: string
  searchModel: string
}

export type SettingKey = keyof SettingsValues

/**
 * When a getter answers the default instead of the stored value:
 * - `missing`: the key is absent or null;
 * - `missingOrEmpty`: also when it holds false, 0 or the empty text.
 */
export type Fallback = 'missing' | 'missingOrEmpty'

export interface SettingDefinition<K extends SettingKey = SettingKey> {
  default: SettingsValues[K]
  fallback: Fallback
  /** Written before the value by the key's setter; the two size keys share one line instead. */
  logText: string
  /**
   * The range a number is kept in: by the settings window's fields, and on reading, since the file
   * may hold anything another program or an old version wrote.
   */
  bounds?: { min: number; max: number }
}

type SettingsTable = { readonly [K in SettingKey]: SettingDefinition<K> }

// The table itself is settingDefinitions.json, which the host's build reads too: the native side
// reads the settings it shares with the pages by the same defaults and the same rule as
// settingValue below. The order of its entries is the order of SETTINGS_KEYS, in which initSettings
// writes them.
export const SETTING_DEFINITIONS: SettingsTable = definitions as SettingsTable

/** Every key in table order. */
export const SETTING_KEY_ORDER = Object.keys(SETTING_DEFINITIONS) as SettingKey[]

/** The defaults of every key. The two folder keys are empty only here: the first start fills them. */
export const DEFAULT_SETTINGS: Readonly<SettingsValues> = Object.fromEntries(
  SETTING_KEY_ORDER.map((key) => [key, SETTING_DEFINITIONS[key].default]),
) as unknown as SettingsValues

type ConstantName<K extends string> = K extends `${infer Head}${infer Tail}`
  ? Head extends Lowercase<Head>
    ? `${Uppercase<Head>}${ConstantName<Tail>}`
    : `_${Head}${ConstantName<Tail>}`
  : ''

/** The key names as constants: AUTO_CHECK_UPDATE_INTERVAL for autoCheckUpdateInterval. */
export const SETTINGS_KEYS = Object.fromEntries(
  SETTING_KEY_ORDER.map((key) => [key.replace(/[A-Z]/g, (capital) => `_${capital}`).toUpperCase(), key]),
) as { readonly [K in SettingKey as ConstantName<K>]: K }

function isMissing(value: unknown): boolean {
  return value === undefined || value === null
}

function isEmpty(value: unknown): boolean {
  return value === false || value === 0 || value === ''
}

/**
 * The number a text holds when it is a number as JSON writes it, blanks around it allowed ("3",
 * " 2.5 ", "1e3"); undefined for any other text. The host reads numbers written as text by the same
 * rule.
 */
function numberInText(text: string): number | undefined {
  try {
    const parsed: unknown = JSON.parse(text)
    return typeof parsed === 'number' && Number.isFinite(parsed) ? parsed : undefined
  } catch {
    return undefined
  }
}

/**
 * What a getter answers for KEY when the store holds STORED: the value as it is, or the default. A
 * number written as text ("3" rows, by hand or by another program) reads as that number; any other
 * value of another type than the key's reads as a missing one (another program or an old version
 * may have written `true` rows). A number of a bounded key is rounded to a whole one and held to
 * the bounds, as its field would settle it: a stored 1.2e29 rows must not reach the retention's SQL.
 */
export function settingValue<K extends SettingKey>(key: K, stored: unknown): SettingsValues[K] {
  const definition = SETTING_DEFINITIONS[key]
  const value = typeof definition.default === 'number' && typeof stored === 'string' ? numberInText(stored) : stored
  if (isMissing(value) || typeof value !== typeof definition.default) return definition.default
  if (definition.fallback === 'missingOrEmpty' && isEmpty(value)) return definition.default
  if (definition.bounds && typeof value === 'number') return holdToBounds(value, definition.bounds) as SettingsValues[K]
  return value as SettingsValues[K]
}

/** VALUE rounded to a whole number inside BOUNDS. */
export function holdToBounds(value: number, bounds: { min: number; max: number }): number {
  return Math.min(bounds.max, Math.max(bounds.min, Math.round(value)))
}
