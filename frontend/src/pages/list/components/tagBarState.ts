import { reactive, ref } from 'vue'
import { listen } from '@/host/event'
import { ClipboardDB } from '@/services/database/ClipboardDB'
import type { TagRecord } from '@/services/database/records'
import { currentLanguage } from '@/services/locale'
import { getBindTagBtnShowLocation, getEnableTag, getTagListLocation } from '@/services/settings'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { loadItems, tagFilter, type MessageBar } from '../state'
import { ListenerSet } from '../state/listenerSet'

// The tag bar's data: the tags it offers and the tag settings that cards and menus read.

export const UPDATE_TAG_SETTING_STATE = 'update-tag-setting-state'
export const RELOAD_TAGS = 'reload-tags'
export const UPDATE_TAG_LIST_LOCATION = 'update-tag-list-location'

/** The tags shown, each with its bound-item count, oldest first; undefined until the first load. */
export const tagBarTags = ref<TagRecord[] | undefined>(undefined)

/** Tags enabled, where a card's bind control sits, where the tag bar sits. Hidden until loaded. */
export const tagSettings = reactive({ isShow: false, location: '', listLocation: '' })

let listeners: ListenerSet | undefined

export async function loadTags(): Promise<void> {
  const db = await ClipboardDB.getInstance()
  tagBarTags.value = await db.getAllTags()
}

/** Selecting the selected tag again clears the filter. */
export function selectTag(tagId: number): Promise<void> {
  tagFilter.selectedTagId = tagFilter.selectedTagId === tagId ? undefined : tagId
  return loadItems(true)
}

export async function loadTagSettings(): Promise<void> {
  const [isShow, location, listLocation] = await Promise.all([getEnableTag(), getBindTagBtnShowLocation(), getTagListLocation()])
  Object.assign(tagSettings, { isShow, location, listLocation })
}

function reportTagLoadFailure(message: MessageBar, failure: unknown): void {
  const text = currentLanguage.value.pages.list?.tagLoadFailed
  message.error(typeof text === 'string' ? text : '')
  logError('加载标签列表失败' + errorText(failure))
}

/** Loads the tags and their settings, and follows their changes until `disposeTagBar`. */
export async function initTagBar(message: MessageBar): Promise<void> {
  disposeTagBar()
  const mine = new ListenerSet()
  listeners = mine
  loadTags().catch((e) => reportTagLoadFailure(message, e))
  loadTagSettings().catch((e) => logError('加载标签设置状态失败' + errorText(e)))
  try {
    await mine.add(
      listen<{ isShow?: unknown; location?: unknown }>(UPDATE_TAG_SETTING_STATE, (event) => {
        tagSettings.isShow = Boolean(event.payload?.isShow)
        tagSettings.location = String(event.payload?.location ?? '')
      }),
    )
    await mine.add(
      listen(RELOAD_TAGS, () => {
        loadTags()
          .then(() => loadItems(true))
          .catch((e) => reportTagLoadFailure(message, e))
      }),
    )
    await mine.add(
      listen<{ location?: unknown }>(UPDATE_TAG_LIST_LOCATION, (event) => {
        tagSettings.listLocation = String(event.payload?.location ?? '')
      }),
    )
  } catch (e) {
    logError('标签配置初始化失败' + errorText(e))
  }
}

export function disposeTagBar(): void {
  listeners?.close()
  listeners = undefined
}
