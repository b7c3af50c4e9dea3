import { transport } from '@/host/transport'
import { logError } from '@/utils/quietLog'
import { errorText } from './errorText'
import { createLocaleRuntime } from './localeRuntime'
import { openWithSectionTitle, type TitledWindowOptions } from './windowTitle'

export type { CurrentLanguage, LabelSection, LanguagePages, LanguageState } from './languageState'
export type { LocaleRuntime } from './localeRuntime'
export { createLocaleRuntime, LANGUAGE_CHANGED } from './localeRuntime'
export { NAIVE_DATE_LOCALES, NAIVE_LOCALES } from './kitLocales'
export { fillPlaceholders, type PlaceholderValues } from './placeholders'
export {
  changeLanguage,
  loadLanguageOptions,
  type LanguageOption,
  type LanguageSettingsForm,
  type LanguageSwitchDeps,
} from './languageSwitch'
export type { TitledWindowOptions } from './windowTitle'

/** This window's locale runtime: one per window, made when the front end loads. */
export const localeRuntime = createLocaleRuntime(() => transport().label)

export const {
  currentLanguage,
  naiveLocale,
  naiveDateLocale,
  loadUiLocale,
  loadPageLocale,
  loadPluginLocale,
  initI18n,
  initPluginI18n,
  stopLanguageListener,
} = localeRuntime

/**
 * Boot of the window's texts. Call once when the front end loads, before mounting, and mount
 * without waiting: it offers the language state to plugin pages as the window global
 * `currentLanguage`, then loads the window's texts and follows later language changes. A failure
 * is logged and leaves the sections empty; the returned promise never rejects.
 */
export function installLocaleRuntime(): Promise<void> {
  ;(window as unknown as { currentLanguage: unknown }).currentLanguage = currentLanguage
  return initI18n().catch((e) => logError('语言初始化失败:' + errorText(e)))
}

/** For the window service's openers: the target's section, then the window with its title. */
export function openLocalizedWindow<T extends TitledWindowOptions>(
  options: T,
  createOrFocusWindow: (options: T) => Promise<unknown>,
): Promise<void> {
  return openWithSectionTitle(localeRuntime, options, createOrFocusWindow)
}
