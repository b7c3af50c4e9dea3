// The theme editor window in a test: its page under the window's providers, over a data folder in
// memory (customTheme.json) and the real file system for the theme files it imports and exports.
import { beforeAll } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { NConfigProvider, NDialogProvider, NMessageProvider } from 'naive-ui'
import { FakeTransport } from '../../support/fakeTransport'
import { files, resetDataFolder, serveStores } from '../../support/fakeDataFolder'

// The first import compiles the page, once per test file, outside any one test's time.
beforeAll(() => import('@/pages/theme-editor/ThemeEditorPage.vue'))

// Each label reads as its key, so the messages and buttons name what was shown.
const LABEL_KEYS = [
  'selectTheme', 'importBtn', 'exportBtn', 'resetBtn', 'saveBtn', 'themeImport', 'themeExport', 'themeFile',
  'loadingThemeFileMsg', 'loadingThemeFileErrorMsg', 'exportingThemeFileMsg', 'resetFinishMsg',
  'exportedThemeFileModeContent', 'openInFolderBtn', 'closeBtn', 'light', 'dark', 'blue', 'pink',
]
export const LABELS: Record<string, unknown> = Object.fromEntries(LABEL_KEYS.map((key) => [key, key]))

export interface EditorWindow {
  page: VueWrapper
  host: FakeTransport
  runtime: typeof import('@/services/theme')
  /** The page's state, as its template sees it. */
  state: ReturnType<typeof import('@/pages/theme-editor/useThemeEditor').useThemeEditor>
}

/** Opens the editor window with customTheme.json holding STORED (nothing when undefined). */
export async function openEditor(stored?: object): Promise<EditorWindow> {
  resetDataFolder()
  if (stored) files.set('customTheme.json', JSON.stringify(stored))
  window.history.replaceState(null, '', '/theme-editor')
  const host = new FakeTransport('themeEditor')
  serveStores(host)
  host.on('get_page_locale', ({ page }) => JSON.stringify(page === 'list' ? { chars: 'chars', justNow: 'now' } : {}))
  ;(await import('@/host/transport')).setTransport(host)
  const runtime = await import('@/services/theme')
  await runtime.initTheme()
  ;(await import('@/services/locale')).currentLanguage.value.pages.themeEditor = LABELS
  const ThemeEditorPage = (await import('@/pages/theme-editor/ThemeEditorPage.vue')).default
  const Window = defineComponent({
    render: () =>
      h(NConfigProvider, { themeOverrides: runtime.getPluginThemeOverrides() }, () =>
        h(NMessageProvider, () => h(NDialogProvider, () => h(ThemeEditorPage))),
      ),
  })
  const page = mount(Window, { attachTo: document.body })
  await flushPromises()
  const state = (page.findComponent(ThemeEditorPage).vm.$ as unknown as { setupState: EditorWindow['state'] }).setupState
  return { page, host, runtime, state }
}

/** What the message bar and the dialogs show now. */
export const shown = () => document.body.textContent ?? ''
