import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { reactive, ref } from 'vue'
import { setTransport } from '@/host/transport'
import { updateCurrentLocale } from '@/host/locale'
import { changeLanguage, loadLanguageOptions, type LanguageSettingsForm } from '@/services/locale/languageSwitch'
import { createLocaleRuntime, type LocaleRuntime } from '@/services/locale/localeRuntime'
import { clearLog, messages } from '../support/logSpy'
import { FakeLocaleHost, shippedLanguage } from './fakeLocaleHost'
import { eventually } from '../support/eventually'

vi.mock('@/host/log', () => import('../support/logSpy'))

const zh = shippedLanguage('zhCN')
const en = shippedLanguage('enUS')

let host: FakeLocaleHost
let settingsWindow: LocaleRuntime
let form: LanguageSettingsForm
let errors: string[]
let stored: string[]

// The settings store's setter as it behaves: stores the key, then switches the host.
async function setLanguages(id: string) {
  stored.push(id)
  await updateCurrentLocale(id)
}

const deps = () => ({ setLanguages, showError: (text: string) => errors.push(text), currentLanguage: settingsWindow.currentLanguage })

beforeEach(async () => {
  host = new FakeLocaleHost('settings')
  setTransport(host.transport)
  settingsWindow = createLocaleRuntime(() => 'settings')
  await settingsWindow.initI18n()
  form = {
    editedSettings: reactive({ languages: 'zhCN' }),
    savedSettings: reactive({ languages: 'zhCN' }),
    isSavingSettings: ref(false),
  }
  errors = []
  stored = []
  clearLog()
})
afterEach(() => setTransport(undefined))

describe('changeLanguage', () => {
  test('reaches every listening window, which reloads its texts in the new language', async () => {
    // A second window of the same front end, sharing the host and the event.
    const listWindow = createLocaleRuntime(() => 'list')
    await listWindow.initI18n()
    await listWindow.initPluginI18n()
    form.editedSettings.languages = 'enUS'

    await changeLanguage('enUS', form, deps())

    expect(stored).toEqual(['enUS'])
    expect(host.current).toBe('enUS')
    expect(host.transport.emitted).toEqual([{ event: 'language-changed', payload: 'enUS' }])
    await eventually(() => {
      expect(settingsWindow.currentLanguage.value.pages.settings).toEqual(en.pages.settings)
      expect(listWindow.currentLanguage.value.pages.list).toEqual(en.pages.list)
    })
    expect(settingsWindow.currentLanguage.value.locale).toBe('enUS')
    expect(form.savedSettings.languages).toBe('enUS')
    expect(form.editedSettings.languages).toBe('enUS')
    expect(form.isSavingSettings.value).toBe(false)
  })

  test('picking the saved language again calls nothing and emits nothing', async () => {
    host.transport.calls.length = 0

    await changeLanguage('zhCN', form, deps())

    expect(host.transport.calls).toEqual([])
    expect(host.transport.emitted).toEqual([])
    expect(stored).toEqual([])
  })

  test('a failed save is logged and shown, and the select goes back to the saved language', async () => {
    host.transport.on('update_current_locale', () => {
      throw 'tray rebuild failed'
    })
    form.editedSettings.languages = 'enUS'

    await changeLanguage('enUS', form, deps())

    expect(messages('error')).toEqual(['修改语言设置出错:tray rebuild failed'])
    expect(errors).toEqual([zh.pages.settings.saveFailedMsg])
    expect(form.editedSettings.languages).toBe('zhCN')
    expect(form.savedSettings.languages).toBe('zhCN')
    expect(form.isSavingSettings.value).toBe(false)
    expect(host.transport.emitted).toEqual([])
    // What was done before the failure stays done.
    expect(stored).toEqual(['enUS'])
  })

  test('the saving flag is up while the language is being stored', async () => {
    let seen: boolean | undefined
    const watching = { ...deps(), setLanguages: async () => { seen = form.isSavingSettings.value } }

    await changeLanguage('enUS', form, watching)

    expect(seen).toBe(true)
    expect(form.isSavingSettings.value).toBe(false)
  })
})

test('the language select offers every loaded language in the host\'s order', async () => {
  expect(await loadLanguageOptions()).toEqual([
    { value: 'zhCN', label: zh.name },
    { value: 'enUS', label: en.name },
  ])
})
