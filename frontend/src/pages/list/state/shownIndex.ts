import { itemList } from './listState'

/**
 * Where the card of row ID stands in the list now, -1 when it is not shown. Cards ask at the
 * moment they act instead of holding their place as a property: a copy added on top would move
 * every card's place and draw every card again.
 */
export function shownIndexOf(id: number): number {
  return itemList.value.findIndex((entry) => entry.id === id)
}
