import { emit } from '@/host/event'
import { getLocales } from '@/host/locale'
import { logError } from '@/utils/quietLog'
import { errorText } from './errorText'
import type { CurrentLanguage } from './languageState'
import { LANGUAGE_CHANGED } from './localeRuntime'

export interface LanguageOption {
  value: string
  label: string
}

/** The options of the language select, in the host's order. */
export async function loadLanguageOptions(): Promise<LanguageOption[]> {
  return (await getLocales()).map((entry) => ({ value: entry.id, label: entry.name }))
}

/** The parts of the general settings section that a language change touches. */
export interface LanguageSettingsForm {
  /** What the controls show; the select has put the picked id here already. */
  editedSettings: { languages?: string }
  /** What is stored. */
  savedSettings: { languages?: string }
  /** While set, every saving control spins and takes no input. */
  isSavingSettings: { value: boolean }
}

export interface LanguageSwitchDeps {
  /** The settings store's setter: stores `languages` and makes the id the host's language. */
  setLanguages(id: string): Promise<void>
  /** The kit's error message bar. */
  showError(text: string): void
  /** The settings window's language state, for the failure message. */
  currentLanguage: CurrentLanguage
}

/**
 * Switches the program to another language: stores it (which also switches the host and the
 * tray), then tells every window, this one included, to reload its texts.
 */
export async function changeLanguage(
  id: string,
  form: LanguageSettingsForm,
  deps: LanguageSwitchDeps,
): Promise<void> {
  if (id === form.savedSettings.languages) return
  form.isSavingSettings.value = true
  try {
    await deps.setLanguages(id)
    await emit(LANGUAGE_CHANGED, id)
    form.savedSettings.languages = id
    form.editedSettings.languages = id
  } catch (e) {
    logError('修改语言设置出错:' + errorText(e))
    const message = deps.currentLanguage.value.pages.settings?.saveFailedMsg
    deps.showError(typeof message === 'string' ? message : '')
    form.editedSettings.languages = form.savedSettings.languages
  } finally {
    form.isSavingSettings.value = false
  }
}
