// The host's locale commands over a fake transport, answering from the language files that ship
// with the program, the way the native side answers them.
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { FakeTransport } from '../support/fakeTransport'

const SECTIONS = new Set([
  'settings', 'themeEditor', 'list', 'itemEditor', 'itemSearch', 'tags',
  'about', 'updater', 'preview', 'pluginStore', 'pluginView', 'plugins',
])

export function shippedLanguage(id: string) {
  return JSON.parse(readFileSync(resolve(__dirname, `../../../resources/locales/${id}.json`), 'utf8'))
}

export class FakeLocaleHost {
  readonly transport: FakeTransport
  readonly languages = new Map<string, any>()
  current = 'zhCN'

  constructor(label = 'list', ids = ['zhCN', 'enUS']) {
    for (const id of ids) this.languages.set(id, shippedLanguage(id))
    this.transport = new FakeTransport(label)
      .on('get_ui_locale', () => this.languages.get(this.current)?.uiLocale ?? 'zhCN')
      .on('get_page_locale', ({ page }) => {
        const language = this.languages.get(this.current)
        if (!language) throw '语言配置不存在'
        if (!SECTIONS.has(page as string)) throw `页面 '${page}' 不存在`
        return JSON.stringify(language.pages[page as string])
      })
      .on('get_locales', () =>
        JSON.stringify([...this.languages.values()].map(({ id, name }) => ({ id, name }))))
      .on('update_current_locale', ({ locale }) => {
        this.current = locale as string
        return null
      })
  }

  /** The commands called so far, with their page where they have one. */
  commands(): string[] {
    return this.transport.calls.map(({ cmd, args }) => (args.page ? `${cmd} ${args.page}` : cmd))
  }
}
