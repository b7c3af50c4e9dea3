/**
 * What the native watcher broadcasts as `clipboard-change`: a text (`content`), the JSON array text
 * of copied paths (`file_path`, type "file"), or the path of a saved image (`file_path`, type "image");
 * `copy_time` is when the watcher read the copy (ms since the epoch). A picture the watcher could
 * not save comes as type "image" with `save_error` saying why. `change_id` is what the page answers
 * once the change is stored, so the host no longer keeps it for a later start. `delivered_before`
 * marks a change the page may have stored already (sent again after a reload, or kept by an earlier
 * run that may have stored it before its answer was heard).
 */
export interface ClipboardChangePayload {
  type?: string
  content?: string
  file_path?: string
  copy_time?: number
  save_error?: string
  change_id?: number
  delivered_before?: boolean
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)
const time = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined)
const id = (value: unknown): number | undefined => (Number.isSafeInteger(value) && (value as number) > 0 ? (value as number) : undefined)

/** Reads an event payload; anything that is not an object, or a field of another kind, counts as absent. */
export function readChange(payload: unknown): ClipboardChangePayload {
  if (typeof payload !== 'object' || payload === null) return {}
  const fields = payload as Record<string, unknown>
  return {
    type: text(fields.type),
    content: text(fields.content),
    file_path: text(fields.file_path),
    copy_time: time(fields.copy_time),
    save_error: text(fields.save_error),
    change_id: id(fields.change_id),
    delivered_before: fields.delivered_before === true || undefined,
  }
}

/** Whether two changes carry the same thing, whenever they were read. */
function sameChange(a: ClipboardChangePayload, b: ClipboardChangePayload): boolean {
  return a.type === b.type && a.content === b.content && a.file_path === b.file_path
}

/**
 * Tells a change the system reported twice from a new copy: a change is a repeat only when it
 * carries what the change just before it did while that one is still in hand. A, B, A is three
 * copies; so is A, A once the first is stored.
 */
export class RepeatedReports {
  private last: ClipboardChangePayload | undefined

  /** Takes CHANGE in hand; false when it repeats the one just before, which is still in hand. */
  add(change: ClipboardChangePayload): boolean {
    if (this.last !== undefined && sameChange(this.last, change)) return false
    this.last = change
    return true
  }

  /** CHANGE is done with. */
  delete(change: ClipboardChangePayload): void {
    if (this.last === change) this.last = undefined
  }
}

/** The change for a log line: its type and length, never what was copied. */
export function describeChange(change: ClipboardChangePayload): string {
  const length = (change.content ?? change.file_path ?? '').length
  return `type ${change.type ?? 'unknown'}, ${length} chars`
}
