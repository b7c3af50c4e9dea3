/**
 * What the native watcher broadcasts as `clipboard-change`: a text (`content`), the JSON array text
 * of copied paths (`file_path`, type "file"), or the path of a saved image (`file_path`, type "image");
 * `copy_time` is when the watcher read the copy (ms since the epoch). A picture the watcher could
 * not save comes as type "image" with `save_error` saying why.
 */
export interface ClipboardChangePayload {
  type?: string
  content?: string
  file_path?: string
  copy_time?: number
  save_error?: string
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)
const time = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined)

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
  }
}

/**
 * Equal for changes with equal contents, whenever they were read: the system often reports one copy
 * twice in a row. Each field
 * goes in with its length, so no two changes share a key; nothing is escaped, as a copied text may
 * be megabytes.
 */
export function changeKey(change: ClipboardChangePayload): string {
  const field = (value: string | undefined) => (value === undefined ? '-' : `${value.length}:${value}`)
  return `${field(change.type)} ${field(change.content)} ${field(change.file_path)}`
}

/** The change for a log line: its type and length, never what was copied. */
export function describeChange(change: ClipboardChangePayload): string {
  const length = (change.content ?? change.file_path ?? '').length
  return `type ${change.type ?? 'unknown'}, ${length} chars`
}
