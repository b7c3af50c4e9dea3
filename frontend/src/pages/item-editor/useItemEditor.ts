import { computed, reactive } from 'vue'
import { emit } from '@/host/event'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import { currentLanguage } from '@/services/locale'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { lineCountOf } from '@/utils/editorText'
import { isUsableId } from './itemId'

export const UPDATE_CONTENT = 'update-content'

export interface EditorMessages {
  success(text: string): void
  error(text: string): void
}

export interface EditorState {
  id: number
  /** The content as last loaded or saved. */
  originContent: string
  currentContent: string
}

/** The row the editor edits and the actions on it; one row at a time. */
export function useItemEditor(message: EditorMessages) {
  const editorState = reactive<EditorState>({ id: -1, originContent: '', currentContent: '' })
  const labels = computed(() => currentLanguage.value.pages.itemEditor)
  const lineCount = computed(() => lineCountOf(editorState.currentContent))

  /** A row that cannot be read leaves the editor as it is. */
  async function loadEditorItem(): Promise<void> {
    if (!isUsableId(editorState.id)) return
    try {
      const item = await (await ClipboardDB.getInstance()).getItem(editorState.id)
      if (!item) return
      editorState.originContent = item.content ?? ''
      editorState.currentContent = item.content ?? ''
    } catch (e) {
      logError('加载编辑项目失败:' + errorText(e))
    }
  }

  // An update of a row that is gone changes nothing, yet answers success; only a row that still
  // exists counts as saved.
  async function storeContent(id: number, content: string): Promise<boolean> {
    if (!isUsableId(id)) return false
    const db = await ClipboardDB.getInstance()
    if (!(await db.updateItemContent(id, content))) return false
    return (await db.getItem(id)) !== undefined
  }

  async function saveEditorItem(): Promise<void> {
    const { id, currentContent } = editorState
    let saved = false
    try {
      saved = await storeContent(id, currentContent)
    } catch (e) {
      logError('保存编辑项目失败:' + errorText(e))
    }
    if (!saved) {
      message.error(labels.value.saveFailedMsg)
      return
    }
    await emit(UPDATE_CONTENT, { itemId: id }).catch((e) => logError('通知内容更新失败:' + errorText(e)))
    message.success(labels.value.saveSuccessMsg)
    editorState.originContent = currentContent
  }

  function resetEditorItem(): void {
    editorState.currentContent = editorState.originContent
  }

  return { editorState, labels, lineCount, loadEditorItem, saveEditorItem, resetEditorItem }
}
