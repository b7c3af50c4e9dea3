// A card's box shows a few lines and scrolls a little further; laying out more than that froze the
// page for seconds (one line of emoji or marks alone costs a great deal to lay out). Cards
// therefore render a head: a few lines, each cut short, never more than a few thousand code units,
// whatever the text's shape. The whole text stays in the history for preview, edit and copy back.

export interface HeadBounds {
  /** Lines shown at most. */
  lines: number
  /** Code units of one line at most. */
  lineChars: number
  /** Code units in all at most. */
  chars: number
}

/** What a text or code card lays out. */
export const CARD_HEAD: HeadBounds = { lines: 12, lineChars: 200, chars: 2000 }

export interface ContentHead {
  text: string
  /** Something was left out after the head. */
  cut: boolean
}

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' })
// Past the bound, a look this far ahead finds where the character under the bound ends.
const LOOK_AHEAD = 64

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff

/**
 * Where TEXT may be cut at or before LIMIT code units: the end of the last whole character (a
 * letter with its marks, an emoji with its modifiers and joined parts). A single character longer
 * than the limit (a letter under hundreds of marks) is cut between code points.
 */
export function characterEnd(text: string, limit: number): number {
  if (limit >= text.length) return text.length
  let end = 0
  for (const { index, segment } of graphemes.segment(text.slice(0, limit + LOOK_AHEAD))) {
    if (index + segment.length > limit) break
    end = index + segment.length
  }
  if (end > 0) return end
  return isHighSurrogate(text.charCodeAt(limit - 1)) ? limit - 1 : limit
}

/**
 * The head of TEXT within BOUNDS, cut at character boundaries. CUT says the text itself is
 * already a head of something longer.
 */
export function contentHead(text: string | null | undefined, cut = false, bounds: HeadBounds = CARD_HEAD): ContentHead {
  const whole = text ?? ''
  const lines: string[] = []
  let budget = bounds.chars
  let position = 0
  let shortened = false
  let lastLine = false
  while (lines.length < bounds.lines) {
    const newline = whole.indexOf('\n', position)
    const end = newline < 0 ? whole.length : newline
    const room = Math.min(bounds.lineChars, budget)
    // A line ending in CR LF keeps its CR when what it holds fits.
    const contentEnd = end > position && whole.charCodeAt(end - 1) === 13 ? end - 1 : end
    let kept = end
    if (contentEnd - position > room) {
      kept = position + characterEnd(whole.slice(position, Math.min(end, position + room + LOOK_AHEAD)), room)
      shortened = true
    }
    lines.push(whole.slice(position, kept))
    budget -= kept - position + 1
    if (newline < 0) {
      lastLine = true
      break
    }
    position = newline + 1
    if (budget <= 0) break
  }
  // Past the last line shown: nothing, or only the newline that ends it.
  const endsInNewline = !lastLine && position === whole.length
  const leftOut = shortened || (!lastLine && !endsInNewline)
  return { text: lines.join('\n') + (endsInNewline ? '\n' : ''), cut: cut || leftOut }
}
