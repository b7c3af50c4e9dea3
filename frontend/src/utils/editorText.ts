// Text arithmetic of the editor: lines, the caret's line and the Tab key's indent.

export const TAB_TEXT = '    '

/** Lines of TEXT split at line breaks; the empty text has one. */
export function lineCountOf(text: string): number {
  return text.split('\n').length
}

/** The line holding the caret at offset CARET: the line breaks before it, plus one. */
export function lineAtCaret(text: string, caret: number): number {
  return lineCountOf(text.slice(0, Math.max(0, caret)))
}

/** The selection START..END (empty at the caret) replaced by four blanks; the caret goes after them. */
export function insertTab(text: string, start: number, end: number): { text: string; caret: number } {
  const from = Math.min(start, end)
  const to = Math.max(start, end)
  return { text: text.slice(0, from) + TAB_TEXT + text.slice(to), caret: from + TAB_TEXT.length }
}
