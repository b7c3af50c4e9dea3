import { reactive, ref } from 'vue'
import type { MessageApi } from 'naive-ui'
import type { DanglingDataLink } from '@/host/sql'
import type { ClipboardItemRecord, SearchFilter, TagRecord } from '@/services/database/records'
import type { CurrentLanguage, LanguageState } from '@/services/locale'

// The list window's shared state. Components render it and call the actions beside it; nothing
// here is persisted.

/** A shown history row; `tags` is always present once a row is in the list. */
export type ListItem = ClipboardItemRecord & { tags?: TagRecord[] }

/** What the actions need of the component kit's message bar (`useMessage()`). */
export type MessageBar = Pick<MessageApi, 'success' | 'error'>

/** The window's language data, as the ref or its value. */
export type LanguageSource = CurrentLanguage | LanguageState

export const PAGE_SIZE = 10

/**
 * The most cards the list holds. Scrolling on lets go of the cards at the other end, read again
 * when scrolled back to, so the page's memory and frames stay the same however far it goes.
 */
export const MAX_SHOWN_CARDS = 5 * PAGE_SIZE

/**
 * Rows are read for the list with at most this much of their text: a card shows a head, and a
 * huge text crossing to the page whole would hold it for seconds. Copying reads the whole row.
 */
export const LIST_ROW_READ = { headChars: 64 * 1024 }

/** The filter as it starts and as a reset leaves it. */
export function initialSearchFilter(): SearchFilter {
  return {
    content: '',
    selectTypes: [],
    excludeText: '',
    minLength: undefined,
    maxLength: undefined,
    startDate: undefined,
    endDate: undefined,
    exactMatch: false,
    sortField: 'time',
    sortOrder: 'desc',
  }
}

/** The shown rows in display order: rows on top first (latest put on top first), then the rest. */
export const itemList = ref<ListItem[]>([])

export const searchFilter = reactive<SearchFilter>(initialSearchFilter())

export const pagination = reactive({
  pageSize: PAGE_SIZE,
  total: 1000,
  hasMore: true,
  isLoading: false,
  /** Rows come before the first shown one: the list let go of them, or new ones came above. */
  hasEarlier: false,
})

/** The row whose button, chip or tile action is running; the card's double-click copy skips it. */
export const busyItemId = ref<number | undefined>(undefined)

export const searchBoxVisible = ref(false)

/** The history database did not open: the list shows its failure label, not the empty one. */
export const historyUnavailable = ref(false)

/** The history file is a link to where there is no file: the list names both instead. */
export const historyLinkMissing = ref<DanglingDataLink | undefined>(undefined)

/** Scroll to a newly placed row (setting `autoGoToLatestData`). */
export const goToLatestData = ref(false)

/** Image thumbnails are shown (setting `displayThumbnailImage`). */
export const thumbnailVisible = ref(true)

/** Cards show the full time instead of a relative one (setting `displayDetailTime`). */
export const detailTimeVisible = ref(false)

/** Path -> whether it exists, as last checked. */
export const fileExistCache = reactive(new Map<string, boolean>())

/** Paths found to be folders; only `true` is ever stored. */
export const folderCache = reactive(new Map<string, boolean>())

/** The tag bar's selected tag, which filters the list; the tag bar sets it, every load reads it. */
export const tagFilter = reactive<{ selectedTagId: number | undefined }>({ selectedTagId: undefined })

/** Whether the clipboard watcher runs (`is_listening`, then every `update-listening`). */
export const listeningActive = ref(true)

/** The window's copy of `autoHideWindow`: a copy hides the window while it is on. */
export const autoHideEnabled = ref(false)
