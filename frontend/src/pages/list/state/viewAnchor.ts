import { nextTick } from 'vue'

/**
 * Notes where the view stands and answers what puts it back there once the cards changed: the list
 * view provides it, so cards taken off or read in above the view do not move what the user sees.
 */
export type ViewAnchor = () => () => void

let anchor: ViewAnchor | undefined

/** Sets the view's anchor; the answer takes it away again. */
export function useViewAnchor(viewAnchor: ViewAnchor): () => void {
  anchor = viewAnchor
  return () => {
    if (anchor === viewAnchor) anchor = undefined
  }
}

/** Runs CHANGE on the shown cards and keeps the view where it was once they are drawn. */
export async function keepingView(change: () => void): Promise<void> {
  const restore = anchor?.()
  change()
  if (!restore) return
  await nextTick()
  restore()
}
