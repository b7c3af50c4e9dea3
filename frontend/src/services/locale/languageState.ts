import { ref, type Ref } from 'vue'

/**
 * A section of label texts as the host sent it: normally texts and nested groups of texts. Pages
 * read it by key (`pages.list.contextMenu.edit`), so it is left loosely typed.
 */
export type LabelSection = Record<string, any>

/** The sections a window can hold, keyed by section name. */
export interface LanguagePages {
  settings: LabelSection
  themeEditor: LabelSection
  list: LabelSection
  itemEditor: LabelSection
  itemSearch: LabelSection
  tags: LabelSection
  about: LabelSection
  updater: LabelSection
  preview: LabelSection
  pluginStore: LabelSection
  pluginView: LabelSection
  /** plugin id -> label code -> text */
  plugins: LabelSection
  tray: LabelSection
  [section: string]: LabelSection
}

export interface LanguageState {
  /** Compared with the payload of `language-changed`; nothing writes it, so every change reloads. */
  id: string
  /** The component kit's locale id of the current language, e.g. "zhCN". */
  locale: string
  pages: LanguagePages
}

export type CurrentLanguage = Ref<LanguageState>

/**
 * The window's language state before anything has loaded. Every section starts as an empty object,
 * so a page that renders before its texts arrive reads empty texts instead of failing.
 */
export function createLanguageState(): CurrentLanguage {
  return ref<LanguageState>({
    id: '',
    locale: '',
    pages: {
      settings: {},
      themeEditor: {},
      list: {},
      itemEditor: {},
      itemSearch: {},
      tags: {},
      about: {},
      updater: {},
      preview: {},
      pluginStore: {},
      pluginView: {},
      plugins: {},
      tray: {},
    },
  })
}
