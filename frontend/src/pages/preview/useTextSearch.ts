import { computed, nextTick, reactive } from 'vue'
import type { MarkedView } from './markedView'
import { countOccurrences, literalPattern } from './textSearch'

export interface SearchState {
  query: string
  count: number
  /** 0-based; -1 when there is no current occurrence. */
  index: number
  ignoreCase: boolean
}

/**
 * The search bar's state and steps over a view. TEXT gives the file's own text, which every count
 * is taken over; the view shows it marked or not.
 */
export function useTextSearch(text: () => string, view: MarkedView) {
  const state = reactive<SearchState>({ query: '', count: 0, index: -1, ignoreCase: false })

  const pattern = () => literalPattern(state.query, state.ignoreCase)

  async function showCurrent(): Promise<void> {
    await view.prepare()
    // The query was cleared, or found nothing, while the view was made whole.
    if (state.index < 0) return
    view.mark(pattern(), state.index)
    await nextTick()
    view.scrollToCurrent()
  }

  function unmarked(): void {
    state.index = -1
    view.clear()
  }

  /** The step that follows every edit of the query. */
  async function search(): Promise<void> {
    if (state.query === '') {
      state.count = 0
      state.ignoreCase = false
      unmarked()
      return
    }
    state.count = countOccurrences(text(), pattern())
    if (state.count === 0) return unmarked()
    state.index = 0
    await showCurrent()
  }

  function setQuery(query: string): Promise<void> {
    state.query = query
    return search()
  }

  function toggleCase(): Promise<void> {
    state.ignoreCase = !state.ignoreCase
    view.clear()
    return search()
  }

  async function next(): Promise<void> {
    if (state.count === 0 || state.index >= state.count - 1) return
    state.index++
    await showCurrent()
  }

  async function previous(): Promise<void> {
    if (state.index <= 0) return
    state.index--
    await showCurrent()
  }

  /** A new file is shown: its marks are those of the query standing in the input. */
  function rerun(): Promise<void> {
    view.forget()
    return search()
  }

  const nextDisabled = computed(() => state.index >= state.count - 1)
  const previousDisabled = computed(() => state.index <= 0)

  return { state, setQuery, toggleCase, next, previous, rerun, nextDisabled, previousDisabled }
}

export type TextSearch = ReturnType<typeof useTextSearch>
