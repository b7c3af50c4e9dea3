import { computed, type ComputedRef } from 'vue'
import type { NDateLocale, NLocale } from 'naive-ui'
import { listen, type Unlisten } from '@/host/event'
import { getPageLocale, getUiLocale } from '@/host/locale'
import { kitDateLocaleFor, kitLocaleFor } from './kitLocales'
import { createLanguageState, type CurrentLanguage, type LabelSection } from './languageState'

export const LANGUAGE_CHANGED = 'language-changed'

export interface LocaleRuntime {
  readonly currentLanguage: CurrentLanguage
  /** For the kit's configuration provider: `locale` and `date-locale`. */
  readonly naiveLocale: ComputedRef<NLocale>
  readonly naiveDateLocale: ComputedRef<NDateLocale>
  /** The interface locale id, then the window's own section. */
  loadUiLocale(): Promise<void>
  /** One section into `pages`, replacing what it held. */
  loadPageLocale(page: string): Promise<void>
  /** Every plugin's labels in the current language into `pages.plugins`. */
  loadPluginLocale(): Promise<void>
  /** Boot: loads the window's texts, then follows `language-changed`. */
  initI18n(): Promise<void>
  /** For windows that show plugin labels: the same, reloading the plugin labels too. */
  initPluginI18n(): Promise<void>
  stopLanguageListener(): void
}

/**
 * One window's locale runtime. `windowLabel` names the window's own section; it is read when
 * needed, since the bridge may not be there yet when the runtime is made.
 */
export function createLocaleRuntime(windowLabel: () => string): LocaleRuntime {
  const currentLanguage = createLanguageState()
  // The removal function of the window's one language listener. Calling it leaves it here, so a
  // second stop calls it again, which is harmless.
  let languageListener: Unlisten | undefined

  const naiveLocale = computed(() => kitLocaleFor(currentLanguage.value.locale))
  const naiveDateLocale = computed(() => kitDateLocaleFor(currentLanguage.value.locale))

  async function loadPageLocale(page: string): Promise<void> {
    currentLanguage.value.pages[page] = (await getPageLocale(page)) as LabelSection
  }

  async function loadUiLocale(): Promise<void> {
    currentLanguage.value.locale = await getUiLocale()
    await loadPageLocale(windowLabel())
  }

  async function loadPluginLocale(): Promise<void> {
    currentLanguage.value.pages.plugins = (await getPageLocale('plugins')) as LabelSection
  }

  // The language id is current on the native side before the event goes out, so the payload only
  // decides whether to reload at all. A failed reload is left for the next change.
  function isNewLanguage(payload: unknown): boolean {
    return payload !== currentLanguage.value.id
  }

  async function initI18n(): Promise<void> {
    await loadUiLocale()
    languageListener = await listen(LANGUAGE_CHANGED, (event) => {
      if (isNewLanguage(event.payload)) void loadUiLocale().catch(() => undefined)
    })
  }

  async function initPluginI18n(): Promise<void> {
    await loadPluginLocale()
    stopLanguageListener()
    languageListener = await listen(LANGUAGE_CHANGED, (event) => {
      if (!isNewLanguage(event.payload)) return
      void loadUiLocale()
        .then(loadPluginLocale)
        .catch(() => undefined)
    })
  }

  function stopLanguageListener(): void {
    languageListener?.()
  }

  return {
    currentLanguage,
    naiveLocale,
    naiveDateLocale,
    loadUiLocale,
    loadPageLocale,
    loadPluginLocale,
    initI18n,
    initPluginI18n,
    stopLanguageListener,
  }
}
