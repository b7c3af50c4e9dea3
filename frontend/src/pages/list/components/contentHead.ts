import { LIST_ROW_READ } from '../state'

// A card's box shows a few lines and scrolls a little further; the whole of a very large entry
// would freeze the page while it is laid out and highlighted. Cards therefore render a head.

export const HEAD_MAX_CHARS = LIST_ROW_READ.headChars
export const HEAD_MAX_LINES = 200

export interface ContentHead {
  text: string
  /** Something was left out after the head. */
  cut: boolean
}

/**
 * The first HEAD_MAX_LINES lines of TEXT, at most HEAD_MAX_CHARS code units, never half a character.
 * CUT says the text itself is already a head of something longer.
 */
export function contentHead(
  text: string | null | undefined,
  cut = false,
  maxChars = HEAD_MAX_CHARS,
  maxLines = HEAD_MAX_LINES,
): ContentHead {
  const whole = text ?? ''
  let end = Math.min(whole.length, maxChars)
  let newline = -1
  for (let line = 0; line < maxLines; line++) {
    newline = whole.indexOf('\n', newline + 1)
    if (newline < 0 || newline >= end) break
    // The last line's own newline leaves nothing out.
    if (line === maxLines - 1 && newline < whole.length - 1) end = newline
  }
  // A high surrogate at the cut would leave half of its character.
  const last = whole.charCodeAt(end - 1)
  if (end < whole.length && last >= 0xd800 && last <= 0xdbff) end -= 1
  return end >= whole.length ? { text: whole, cut } : { text: whole.slice(0, end), cut: true }
}
