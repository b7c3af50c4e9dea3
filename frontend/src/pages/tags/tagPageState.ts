import { computed, reactive, ref, type InjectionKey } from 'vue'
import { emit } from '@/host/event'
import type { ClipboardDB } from '@/services/database/ClipboardDB'
import type { TagRecord } from '@/services/database/records'
import type { LabelSection } from '@/services/locale'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'

export const RELOAD_TAGS = 'reload-tags'
export const UPDATE_BIND_QUANTITY = 'update-bind-quantity'
export const DEFAULT_TAG_COLOR = 'rgba(128, 128, 128, 1)'

/** How long after adding a tag the page reads it back. */
const LATEST_TAG_DELAY_MS = 50

export type TagDatabase = Pick<
  ClipboardDB,
  'getAllTags' | 'addTag' | 'getLatestTag' | 'updateTag' | 'deleteTag' | 'clearAllTags'
>

export interface TagMessages {
  success(text: string): void
  error(text: string): void
  warning(text: string): void
}

/**
 * The list panel's leaving animations; each resolves once the entries may leave the list. The list
 * panel installs the real ones while it is mounted.
 */
export interface TagListMotion {
  removeOne(id: number): Promise<void>
  removeAll(ids: number[]): Promise<void>
  filterOut(ids: number[]): Promise<void>
}

const NO_MOTION: TagListMotion = {
  removeOne: async () => undefined,
  removeAll: async () => undefined,
  filterOut: async () => undefined,
}

export interface TagFormState {
  isEdit: boolean
  currentTagId: number | null
  tagId: number | null
  index: number
  tagName: string
  tagColor: string
}

export interface TagPageDeps {
  database: () => Promise<TagDatabase>
  message: TagMessages
  labels: () => LabelSection
  wait?: (ms: number) => Promise<void>
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

function blankForm(): TagFormState {
  return { isEdit: false, currentTagId: null, tagId: null, index: -1, tagName: '', tagColor: DEFAULT_TAG_COLOR }
}

/** The state both panels of one tags window share, and its operations. */
export function createTagPageState(deps: TagPageDeps) {
  const wait = deps.wait ?? sleep
  const tagPageTags = ref<TagRecord[]>([])
  const tagPanelVisible = ref(false)
  const tagFormState = reactive<TagFormState>(blankForm())
  const tagEditSnapshot = ref<TagRecord | null>(null)
  const searchText = ref('')
  const clearDialogVisible = ref(false)
  let motion: TagListMotion = NO_MOTION
  // Loads and searches run one over another while the user types; only the latest may set the list.
  let listGeneration = 0

  const label = (key: string): string => deps.labels()[key] ?? ''
  const canSave = computed(() => tagFormState.tagName.trim() !== '')

  function useMotion(next: TagListMotion | null): void {
    motion = next ?? NO_MOTION
  }

  // The change is stored by then; a lost notice must not read as a failed change.
  function emitReloadTags(): Promise<void> {
    return emit(RELOAD_TAGS).catch((e) => logError('标签刷新通知失败:' + errorText(e)))
  }

  async function loadTagPageTags(): Promise<void> {
    const generation = ++listGeneration
    try {
      const tags = await (await deps.database()).getAllTags()
      if (Array.isArray(tags) && generation === listGeneration) tagPageTags.value = tags
    } catch (e) {
      logError('标签页面加载失败：' + errorText(e))
      deps.message.error(label('loadFailedMsg'))
    }
  }

  function editTagEntry(tag: TagRecord, index: number): void {
    tagFormState.tagId = tag.id
    tagFormState.currentTagId = tag.id
    tagFormState.index = index
    tagFormState.isEdit = true
    tagFormState.tagName = tag.name
    tagFormState.tagColor = tag.color ?? DEFAULT_TAG_COLOR
    tagEditSnapshot.value = { ...tag }
    tagPanelVisible.value = true
  }

  function withoutTag(id: number): TagRecord[] {
    return tagPageTags.value.filter((tag) => tag.id !== id)
  }

  // Removed by id: the list may have changed since the entry's position was taken.
  async function deleteTagEntry(tagId: number, _index: number): Promise<void> {
    try {
      await (await deps.database()).deleteTag(tagId)
      deps.message.success(label('deleteSuccessMsg'))
      if (tagFormState.tagId === tagId) {
        tagFormState.tagId = null
        tagPanelVisible.value = false
      }
      await motion.removeOne(tagId)
      tagPageTags.value = withoutTag(tagId)
      await emitReloadTags()
    } catch (e) {
      logError('删除标签失败:' + errorText(e))
      deps.message.error(label('deleteFailedMsg'))
    }
  }

  async function clearAllTagEntries(): Promise<void> {
    try {
      await (await deps.database()).clearAllTags()
      deps.message.success(label('deleteSuccessMsg'))
      tagFormState.tagId = null
      tagPanelVisible.value = false
      await motion.removeAll(tagPageTags.value.map((tag) => tag.id))
      tagPageTags.value = []
      clearDialogVisible.value = false
      await emitReloadTags()
    } catch (e) {
      logError('清空标签失败:' + errorText(e))
      deps.message.error(label('deleteFailedMsg'))
    }
  }

  /** Narrows the entries shown; only the empty text brings the full list back. */
  async function filterTagEntries(text: string): Promise<void> {
    if (text === '') {
      await loadTagPageTags()
      return
    }
    const generation = ++listGeneration
    const needle = text.toLowerCase()
    const keeps = (tag: TagRecord) => tag.name.toLowerCase().includes(needle)
    await motion.filterOut(tagPageTags.value.filter((tag) => !keeps(tag)).map((tag) => tag.id))
    if (generation === listGeneration) tagPageTags.value = tagPageTags.value.filter(keeps)
  }

  function resetTagForm(): void {
    Object.assign(tagFormState, blankForm())
  }

  function toggleTagPanel(): void {
    resetTagForm()
    tagPanelVisible.value = !tagPanelVisible.value
  }

  function switchToAddMode(): void {
    resetTagForm()
  }

  function cancelTagForm(): void {
    const snapshot = tagEditSnapshot.value
    if (snapshot) {
      // The entry shows what it held before editing began.
      tagPageTags.value = tagPageTags.value.map((tag) => (tag.id === snapshot.id ? { ...tag, name: snapshot.name, color: snapshot.color } : tag))
    }
    tagEditSnapshot.value = null
    resetTagForm()
    tagPanelVisible.value = false
  }

  // The new row is read back a moment later and shown at the end, whatever the search text. A
  // failed read only leaves it out of the list until the next load.
  async function appendLatestTag(): Promise<void> {
    try {
      await wait(LATEST_TAG_DELAY_MS)
      const [latest] = await (await deps.database()).getLatestTag()
      if (latest && !tagPageTags.value.some((tag) => tag.id === latest.id)) tagPageTags.value = [...tagPageTags.value, latest]
    } catch (e) {
      logError('读取新标签失败:' + errorText(e))
    }
  }

  /** The name is stored as typed; only the test for an empty name trims it. */
  async function saveTagForm(): Promise<void> {
    const { tagName, tagColor, currentTagId } = tagFormState
    if (tagName.trim() === '') {
      deps.message.warning(label('tageNameIsNullWarnMsg'))
      return
    }
    const editing = tagFormState.isEdit && currentTagId !== null
    let appended: Promise<void> | undefined
    try {
      const db = await deps.database()
      if (editing) {
        await db.updateTag(currentTagId, tagName, tagColor)
        deps.message.success(label('editSuccessMsg'))
        tagPageTags.value = tagPageTags.value.map((tag) => (tag.id === currentTagId ? { ...tag, name: tagName, color: tagColor } : tag))
      } else {
        await db.addTag(tagName, tagColor)
        deps.message.success(label('saveSuccessMsg'))
        appended = appendLatestTag()
      }
    } catch (e) {
      logError((editing ? '标签保存失败:' : '标签创建失败:') + errorText(e))
      deps.message.error(label(editing ? 'editFailedMsg' : 'saveFailedMsg'))
      return
    }
    tagEditSnapshot.value = null
    resetTagForm()
    tagPanelVisible.value = false
    await emitReloadTags()
    await appended
  }

  return {
    tagPageTags,
    tagPanelVisible,
    tagFormState,
    tagEditSnapshot,
    searchText,
    clearDialogVisible,
    canSave,
    useMotion,
    loadTagPageTags,
    editTagEntry,
    deleteTagEntry,
    clearAllTagEntries,
    filterTagEntries,
    toggleTagPanel,
    resetTagForm,
    switchToAddMode,
    cancelTagForm,
    saveTagForm,
    emitReloadTags,
  }
}

export type TagPageState = ReturnType<typeof createTagPageState>

export const TAG_PAGE_STATE: InjectionKey<TagPageState> = Symbol('tagPageState')
