import { onRowsRemoved } from '@/services/database/removedRows'
import { itemList, PAGE_SIZE, pagination } from './listState'
import { loadItems, recountItems } from './loading'

/**
 * Takes the cards of rows that retention deleted off the list, as a delete by hand does: the
 * footer counts again, and a list run short loads on while rows remain. One that had let go of
 * the cards above it (scrolled far down) starts again from the top: with too few cards left to
 * scroll, those rows could not be reached otherwise.
 */
export function dropRemovedCards(ids: readonly number[]): void {
  const removed = new Set(ids)
  const list = itemList.value
  for (let at = list.length - 1; at >= 0; at--) if (removed.has(list[at].id)) list.splice(at, 1)
  void recountItems()
  if (list.length >= PAGE_SIZE) return
  void loadItems(pagination.hasEarlier)
}

/** Follows retention until the answered stop runs. */
export function followRemovedRows(): Promise<() => void> {
  return Promise.resolve(onRowsRemoved(dropRemovedCards))
}
