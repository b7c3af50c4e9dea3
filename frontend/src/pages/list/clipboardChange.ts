/**
 * What the native watcher broadcasts as `clipboard-change`: a text (`content`), the JSON array text
 * of copied paths (`file_path`, type "file"), or the path of a saved image (`file_path`, type "image").
 */
export interface ClipboardChangePayload {
  type?: string
  content?: string
  file_path?: string
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined)

/** Reads an event payload; anything that is not an object, or a field that is not text, counts as absent. */
export function readChange(payload: unknown): ClipboardChangePayload {
  if (typeof payload !== 'object' || payload === null) return {}
  const fields = payload as Record<string, unknown>
  return { type: text(fields.type), content: text(fields.content), file_path: text(fields.file_path) }
}

/**
 * Equal for changes with equal fields: the system often reports one copy twice in a row. Each field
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
