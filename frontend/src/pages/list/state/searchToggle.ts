import { nextTick } from 'vue'
import { getSearchModel } from '@/services/settings'
import { openItemSearchWindow } from '@/services/window/WindowService'
import { initialSearchFilter, searchBoxVisible, searchFilter } from './listState'
import { loadItems } from './loading'

const isSet = (bound: unknown) => bound !== undefined && bound !== null

/** Whether the filter holds anything a reset would clear. */
export function filterIsModified(): boolean {
  return (
    Boolean(searchFilter.content) ||
    (searchFilter.selectTypes?.length ?? 0) > 0 ||
    Boolean(searchFilter.excludeText) ||
    isSet(searchFilter.minLength) ||
    isSet(searchFilter.maxLength) ||
    isSet(searchFilter.startDate) ||
    isSet(searchFilter.endDate) ||
    Boolean(searchFilter.exactMatch) ||
    searchFilter.sortField !== 'time' ||
    searchFilter.sortOrder !== 'desc'
  )
}

export function resetSearchFilter(): void {
  Object.assign(searchFilter, initialSearchFilter())
}

/**
 * Opens or closes the simple search box, or opens the advanced search window when that is the
 * chosen search. Closing the box drops its filter and reloads, unless nothing was filtered.
 */
export async function toggleSearch(): Promise<void> {
  if ((await getSearchModel()) === 'advanced') {
    await openItemSearchWindow()
    return
  }
  searchBoxVisible.value = !searchBoxVisible.value
  if (searchBoxVisible.value) {
    await nextTick()
    document.querySelector<HTMLElement>('.n-input__input-el')?.focus()
    return
  }
  if (filterIsModified()) {
    resetSearchFilter()
    await loadItems(true)
  }
}
