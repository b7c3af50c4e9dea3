import { computed, reactive, ref, watch } from 'vue'
import { open as openDialog, save as saveDialog } from '@/host/dialog'
import { emit } from '@/host/event'
import { readTextFile, stat, writeTextFile } from '@/host/fs'
import { currentLanguage } from '@/services/locale'
import {
  BUILT_IN_THEMES,
  readCustomTheme,
  RELOAD_CUSTOM_THEME,
  saveCustomTheme,
  themeList,
  type ThemeColors,
} from '@/services/theme'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { deriveFromSource, SOURCE_COLORS } from './colorDerivation'
import { copyColors, editorStartColors, layColorsOver } from './editorColors'
import { applyPreviewColors } from './preview/previewColors'
import { MAX_THEME_FILE_BYTES, overlayThemeFile, parseThemeFile } from './themeImport'

export interface EditorMessages {
  success(text: string): void
  error(text: string): void
  /** A message that stays until the returned function closes it. */
  loading(text: string): () => void
}

export interface ThemeEditorDeps {
  messages: EditorMessages
  /** Shows the export-done dialog for the written file. */
  showExported(path: string): void
}

export const SAVE_SUCCESS_MSG = '保存成功'
const THEME_FILE_EXTENSION = 'vlth'
const EXPORT_FILE_NAME = 'customTheme'

/** The theme editor's colours and its actions; one per editor window. */
export function useThemeEditor({ messages, showExported }: ThemeEditorDeps) {
  const editingThemeColors = reactive<ThemeColors>(editorStartColors())
  // Colours that arrive all at once (the file, a base theme, an import) derive nothing; only a
  // source colour picked by hand does.
  const suppressColorDerivation = ref(true)
  const selectedBaseTheme = ref('')

  const labels = computed(() => currentLanguage.value.pages.themeEditor ?? {})
  const themeFileFilter = () => [{ name: labels.value.themeFile ?? '', extensions: [THEME_FILE_EXTENSION] }]

  /** The built-in themes a base may be taken from; the custom one is what is being edited. */
  const baseThemes = computed(() => themeList.value.filter((theme) => BUILT_IN_THEMES.some((own) => own.id === theme.id)))

  for (const source of SOURCE_COLORS) {
    watch(
      () => editingThemeColors.universal[source],
      (value) => {
        if (!value || suppressColorDerivation.value) return
        try {
          deriveFromSource(editingThemeColors, source, value)
          applyPreviewColors(editingThemeColors)
        } catch (e) {
          logError('派生主题颜色失败:' + errorText(e))
        }
      },
    )
  }

  /** Called by a click on any colour picker, before it changes anything. */
  function allowColorDerivation(): void {
    suppressColorDerivation.value = false
  }

  async function layStoredColors(): Promise<void> {
    const record = await readCustomTheme()
    suppressColorDerivation.value = true
    layColorsOver(editingThemeColors, record.colors)
  }

  /** The stored custom theme, read when the window opens; without it the start colours stay. */
  async function loadThemeEditor(): Promise<void> {
    try {
      await layStoredColors()
    } catch (e) {
      logError('加载自定义主题失败:' + errorText(e))
    }
  }

  function chooseBaseTheme(id: string): void {
    if (!id || id === selectedBaseTheme.value) return
    const theme = baseThemes.value.find((candidate) => candidate.id === id)
    if (!theme) return
    suppressColorDerivation.value = true
    layColorsOver(editingThemeColors, copyColors(theme.colors))
    applyPreviewColors(editingThemeColors)
    selectedBaseTheme.value = id
  }

  async function readThemeFile(path: string): Promise<ReturnType<typeof parseThemeFile>> {
    const { size } = await stat(path)
    if (size > MAX_THEME_FILE_BYTES) throw new Error(`the file holds ${size} bytes, more than a theme file may`)
    return parseThemeFile(await readTextFile(path))
  }

  async function importThemeFile(): Promise<void> {
    let path: string | null
    try {
      path = await openDialog({ title: labels.value.themeImport, multiple: false, directory: false, filters: themeFileFilter() })
    } catch (e) {
      logError('打开主题文件选择框失败:' + errorText(e))
      return
    }
    if (!path) return
    const closeLoading = messages.loading(labels.value.loadingThemeFileMsg ?? '')
    try {
      const file = await readThemeFile(path)
      suppressColorDerivation.value = true
      overlayThemeFile(editingThemeColors, file)
    } catch (e) {
      logError('主题文件读取失败:' + errorText(e))
      messages.error(labels.value.loadingThemeFileErrorMsg ?? '')
    } finally {
      closeLoading()
    }
  }

  async function exportThemeFile(): Promise<void> {
    let path: string | null
    try {
      path = await saveDialog({
        title: labels.value.themeExport,
        defaultPath: EXPORT_FILE_NAME,
        filters: themeFileFilter(),
        canCreateDirectories: true,
      })
    } catch (e) {
      logError('打开主题导出框失败:' + errorText(e))
      return
    }
    if (!path) return
    const closeLoading = messages.loading(labels.value.exportingThemeFileMsg ?? '')
    try {
      await writeTextFile(path, JSON.stringify(editingThemeColors))
    } catch (e) {
      closeLoading()
      const text = '主题导出失败:' + errorText(e)
      logError(text)
      messages.error(text)
      return
    }
    closeLoading()
    showExported(path)
  }

  async function resetThemeEditor(): Promise<void> {
    suppressColorDerivation.value = true
    selectedBaseTheme.value = ''
    try {
      await layStoredColors()
    } catch (e) {
      const text = '读取自定义主题失败:' + errorText(e)
      logError(text)
      messages.error(text)
      return
    }
    applyPreviewColors(editingThemeColors)
    messages.success(labels.value.resetFinishMsg ?? '')
  }

  async function saveThemeEditor(): Promise<void> {
    try {
      await saveCustomTheme(copyColors(editingThemeColors))
    } catch (e) {
      const text = '保存自定义主题失败:' + errorText(e)
      logError(text)
      messages.error(text)
      return
    }
    try {
      await emit(RELOAD_CUSTOM_THEME)
    } catch (e) {
      // The file is saved; the other windows read it at their next start.
      logError('通知重新加载自定义主题失败:' + errorText(e))
    }
    messages.success(SAVE_SUCCESS_MSG)
  }

  return {
    editingThemeColors,
    suppressColorDerivation,
    selectedBaseTheme,
    baseThemes,
    labels,
    allowColorDerivation,
    loadThemeEditor,
    chooseBaseTheme,
    importThemeFile,
    exportThemeFile,
    resetThemeEditor,
    saveThemeEditor,
  }
}
