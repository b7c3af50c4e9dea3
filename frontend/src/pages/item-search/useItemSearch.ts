import { computed, reactive } from 'vue'
import { emit } from '@/host/event'
import { getCurrentWindow } from '@/host/window'
import { currentLanguage } from '@/services/locale'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import {
  clearFilters,
  filterChips,
  hasActiveFilters,
  initialCriteria,
  removeChip,
  resetPayload,
  SEARCH_UPDATE,
  searchPayload,
  toggleType,
  type FilterChip,
  type ItemType,
  type SearchState,
} from './searchCriteria'

// The page only composes the filter; the list window applies it. A failed emit is not reported.
function send(payload: unknown): Promise<void> {
  return emit(SEARCH_UPDATE, payload).catch(() => undefined)
}

/** The state and actions of one search window. */
export function useItemSearch() {
  const state = reactive<SearchState>({ keyword: '', types: [], criteria: initialCriteria() })
  const labels = computed(() => currentLanguage.value.pages.itemSearch)

  const activeFilters = computed(() => hasActiveFilters(state))
  const chips = computed(() => filterChips(state, labels.value))

  function toggleSearchType(type: ItemType): void {
    state.types = toggleType(state.types, type)
  }

  function closeChip(chip: FilterChip): void {
    removeChip(state, chip)
  }

  function emitSearchUpdate(): Promise<void> {
    return send(searchPayload(state))
  }

  function emitSearchReset(): Promise<void> {
    return send(resetPayload())
  }

  function clearSearchFilters(): Promise<void> {
    clearFilters(state)
    return emitSearchReset()
  }

  async function closeSearchWindow(): Promise<void> {
    await emitSearchReset()
    await getCurrentWindow()
      .close()
      .catch((e) => logError('关闭搜索窗口失败:' + errorText(e)))
  }

  function onDocumentKeydown(event: KeyboardEvent): void {
    if (event.key === 'Escape') void closeSearchWindow()
  }

  return {
    state,
    labels,
    activeFilters,
    chips,
    toggleSearchType,
    closeChip,
    emitSearchUpdate,
    emitSearchReset,
    clearSearchFilters,
    closeSearchWindow,
    onDocumentKeydown,
  }
}
