import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { enUS, ugCN, zhCN, dateEnUS, dateZhCN } from 'naive-ui'
import { setTransport } from '@/host/transport'
import { createLocaleRuntime, type LocaleRuntime } from '@/services/locale/localeRuntime'
import { openWithSectionTitle } from '@/services/locale/windowTitle'
import { currentLanguage, installLocaleRuntime, stopLanguageListener } from '@/services/locale'
import { clearLog, messages } from '../support/logSpy'
import { FakeLocaleHost, shippedLanguage } from './fakeLocaleHost'
import { eventually } from '../support/eventually'

vi.mock('@/host/log', () => import('../support/logSpy'))

const zh = shippedLanguage('zhCN')
const en = shippedLanguage('enUS')

let host: FakeLocaleHost
let runtime: LocaleRuntime

function boot(label = 'list') {
  host = new FakeLocaleHost(label)
  setTransport(host.transport)
  runtime = createLocaleRuntime(() => label)
}

/** Announces a language the way the settings window does: the host switches first. */
function announce(id: string) {
  host.current = id
  host.transport.deliver({ event: 'language-changed', windowLabel: 'settings', payload: id })
}

beforeEach(() => boot())
afterEach(() => setTransport(undefined))

describe('boot', () => {
  test('loads the interface locale and the window\'s own section, then follows changes', async () => {
    await runtime.initI18n()

    expect(host.commands()).toEqual(['get_ui_locale', 'get_page_locale list'])
    expect(runtime.currentLanguage.value.locale).toBe('zhCN')
    expect(runtime.currentLanguage.value.pages.list).toEqual(zh.pages.list)
    expect(host.transport.listenerCount('language-changed')).toBe(1)
  })

  test('every section reads as empty before it arrives, so pages can render at once', () => {
    const { pages, id, locale } = runtime.currentLanguage.value
    expect({ id, locale }).toEqual({ id: '', locale: '' })
    for (const section of ['themeEditor', 'itemEditor', 'itemSearch', 'pluginView', 'list', 'plugins']) {
      expect(pages[section]).toEqual({})
    }
  })

  test.each([
    ['the current language is not loaded', () => { host.current = 'frFR' }, '语言配置不存在'],
    ['the answer is not JSON', () => { host.transport.on('get_page_locale', () => '{oops') }, SyntaxError],
  ])('fails without a listener when %s', async (_, breakHost, failure) => {
    breakHost()
    await expect(runtime.initI18n()).rejects.toThrow(failure as never)
    expect(runtime.currentLanguage.value.pages.list).toEqual({})
    expect(host.transport.listenerCount('language-changed')).toBe(0)
  })
})

describe('installLocaleRuntime', () => {
  afterEach(() => stopLanguageListener())

  test('offers the state to plugin pages and boots the window under its own label', async () => {
    boot('about')

    await installLocaleRuntime()

    expect((window as any).currentLanguage).toBe(currentLanguage)
    expect(currentLanguage.value.pages.about).toEqual(zh.pages.about)
  })

  test('a failed boot is logged, not thrown', async () => {
    boot('about')
    host.current = 'frFR'
    clearLog()

    await expect(installLocaleRuntime()).resolves.toBeUndefined()

    expect(messages('error')).toEqual(['语言初始化失败:语言配置不存在'])
  })
})

describe('language-changed', () => {
  test('reloads the locale and the own section in the new language, replacing them whole', async () => {
    boot('settings')
    await runtime.initI18n()
    runtime.currentLanguage.value.pages.settings.stale = 'left over'
    host.transport.calls.length = 0

    announce('enUS')

    await eventually(() => expect(runtime.currentLanguage.value.pages.settings).toEqual(en.pages.settings))
    expect(runtime.currentLanguage.value.locale).toBe('enUS')
    expect(host.commands()).toEqual(['get_ui_locale', 'get_page_locale settings'])
  })

  test('an empty payload names the language already shown and reloads nothing', async () => {
    await runtime.initI18n()
    host.transport.calls.length = 0

    host.transport.deliver({ event: 'language-changed', windowLabel: 'settings', payload: '' })
    await Promise.resolve()

    expect(host.transport.calls).toEqual([])
  })

  test('sections loaded for other windows stay as they were', async () => {
    await runtime.initI18n()
    await runtime.loadPageLocale('settings')

    announce('enUS')

    await eventually(() => expect(runtime.currentLanguage.value.pages.list).toEqual(en.pages.list))
    expect(runtime.currentLanguage.value.pages.settings).toEqual(zh.pages.settings)
  })

  test('a failed reload keeps the listener for the next change', async () => {
    await runtime.initI18n()

    announce('frFR')
    await eventually(() => expect(runtime.currentLanguage.value.locale).toBe('zhCN'))
    announce('enUS')

    await eventually(() => expect(runtime.currentLanguage.value.pages.list).toEqual(en.pages.list))
  })
})

describe('plugin labels', () => {
  beforeEach(() => {
    host.languages.get('zhCN').pages.plugins = { ocr: { menu: '识别文字' } }
    host.languages.get('enUS').pages.plugins = { ocr: { menu: 'Read text' } }
  })

  test('the plugin listener takes the boot listener\'s place and reloads the plugins too', async () => {
    await runtime.initI18n()
    await runtime.initPluginI18n()
    expect(runtime.currentLanguage.value.pages.plugins.ocr.menu).toBe('识别文字')
    expect(host.transport.listenerCount('language-changed')).toBe(1)
    host.transport.calls.length = 0

    announce('enUS')

    await eventually(() => expect(runtime.currentLanguage.value.pages.plugins.ocr.menu).toBe('Read text'))
    expect(host.commands()).toEqual(['get_ui_locale', 'get_page_locale list', 'get_page_locale plugins'])
  })

  test('a window whose plugin labels fail to load keeps its boot listener', async () => {
    await runtime.initI18n()
    host.transport.on('get_page_locale', ({ page }) => {
      if (page === 'plugins') throw '语言配置不存在'
      return JSON.stringify(host.languages.get(host.current).pages[page as string])
    })

    await expect(runtime.initPluginI18n()).rejects.toBe('语言配置不存在')

    expect(host.transport.listenerCount('language-changed')).toBe(1)
    announce('enUS')
    await eventually(() => expect(runtime.currentLanguage.value.pages.list).toEqual(en.pages.list))
  })

  test('stopLanguageListener leaves the window deaf to changes', async () => {
    await runtime.initI18n()
    await runtime.initPluginI18n()

    runtime.stopLanguageListener()
    runtime.stopLanguageListener()

    expect(host.transport.listenerCount('language-changed')).toBe(0)
  })
})

describe('kit locales', () => {
  test.each([
    ['', zhCN, dateZhCN],
    ['zhCN', zhCN, dateZhCN],
    ['enUS', enUS, dateEnUS],
    ['xxYY', zhCN, dateZhCN],
    ['constructor', zhCN, dateZhCN],
  ])('locale %j picks the kit tables', (locale, kitLocale, kitDateLocale) => {
    runtime.currentLanguage.value.locale = locale
    expect(runtime.naiveLocale.value).toBe(kitLocale)
    expect(runtime.naiveDateLocale.value).toBe(kitDateLocale)
  })

  test('ugCN has a Uyghur interface in this kit', () => {
    runtime.currentLanguage.value.locale = 'ugCN'
    expect(runtime.naiveLocale.value).toBe(ugCN)
  })
})

describe('window openers', () => {
  test('the new window is titled from its section, loaded into the opener', async () => {
    const opened: unknown[] = []

    await openWithSectionTitle(runtime, { label: 'settings', width: 650 }, async (options) => {
      opened.push(options)
    })

    expect(opened).toEqual([{ label: 'settings', width: 650, title: zh.pages.settings.title }])
    expect(runtime.currentLanguage.value.pages.settings).toEqual(zh.pages.settings)
  })

  test('no window is opened when the section cannot be loaded', async () => {
    host.current = 'frFR'
    const open = vi.fn(async () => undefined)

    await expect(openWithSectionTitle(runtime, { label: 'about' }, open)).rejects.toBe('语言配置不存在')
    expect(open).not.toHaveBeenCalled()
  })
})
