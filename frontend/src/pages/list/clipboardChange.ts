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
 * The changes in hand, told apart by their fields, whenever they were read: the system often
 * reports one copy twice in a row. A copied text of megabytes is kept as it is, never copied into
 * a key of its own.
 */
export class ChangesInHand {
  // The change's type, the field it carries and its length -> the texts in hand of that shape.
  private readonly byShape = new Map<string, Set<string | undefined>>()

  private static shape(change: ClipboardChangePayload): [string, string | undefined] {
    const { type, content, file_path: filePath } = change
    if (content !== undefined) {
      // A change that carries both is told apart by its paths as well.
      const paths = filePath === undefined ? '-' : `${filePath.length}:${filePath}`
      return [`${type ?? '-'} content ${content.length} ${paths}`, content]
    }
    return [`${type ?? '-'} file_path ${filePath?.length ?? '-'}`, filePath]
  }

  /** Takes the change in hand; false when an equal one is in hand already. */
  add(change: ClipboardChangePayload): boolean {
    const [shape, text] = ChangesInHand.shape(change)
    const texts = this.byShape.get(shape) ?? new Set<string | undefined>()
    if (texts.has(text)) return false
    texts.add(text)
    this.byShape.set(shape, texts)
    return true
  }

  delete(change: ClipboardChangePayload): void {
    const [shape, text] = ChangesInHand.shape(change)
    const texts = this.byShape.get(shape)
    texts?.delete(text)
    if (texts?.size === 0) this.byShape.delete(shape)
  }
}

/** The change for a log line: its type and length, never what was copied. */
export function describeChange(change: ClipboardChangePayload): string {
  const length = (change.content ?? change.file_path ?? '').length
  return `type ${change.type ?? 'unknown'}, ${length} chars`
}
