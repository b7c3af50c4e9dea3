import type { ClipboardItemRecord } from './records'

// The order the copies were made in, kept beside their times: each copy, and each repeat that
// moves its row to the top, takes the next `copy_order`. So the newest copy comes first and
// survives the count limit whatever the clock said when it was made or says now, and no stored
// time is ever changed to keep that order. Rows of older versions all hold 0 and keep the order of
// their copy times (then ids) below every copy made since.

/** The place of the next copy: after every row's. The order's index makes it one lookup. */
export const NEXT_COPY_ORDER = '(SELECT coalesce(max(copy_order), 0) + 1 FROM clipboard_items)'

export type CopyOrderKeys = Pick<ClipboardItemRecord, 'id' | 'copy_order' | 'copy_time'>

/** Whether A was copied before B: an earlier copy, or one of the same moment stored before it. */
export function copiedBefore(a: CopyOrderKeys, b: CopyOrderKeys): boolean {
  const order = (a.copy_order ?? 0) - (b.copy_order ?? 0)
  if (order !== 0) return order < 0
  if (a.copy_time !== b.copy_time) return a.copy_time < b.copy_time
  return a.id < b.id
}
