// Rows that retention deleted in this window, for what shows rows (the list's cards): a pass
// after a copy or the hourly one removes rows that an open list still shows.

type RemovedRowsListener = (ids: readonly number[]) => void

const listeners = new Set<RemovedRowsListener>()

/** Calls LISTENER with the ids of every batch of rows retention deletes; answers its removal. */
export function onRowsRemoved(listener: RemovedRowsListener): () => void {
  listeners.add(listener)
  return () => void listeners.delete(listener)
}

/** Tells the listeners; a listener that throws keeps neither the others nor the pass from going on. */
export function announceRowsRemoved(ids: readonly number[]): void {
  if (ids.length === 0) return
  for (const listener of [...listeners]) {
    try {
      listener(ids)
    } catch {
      // what shows the rows fails on its own; the rows are gone all the same
    }
  }
}
