// Literal search in shown text: every character of the query stands for itself, occurrences are
// the non-overlapping ones from left to right, and marks wrap each in an element of its own.

export const CURRENT_MATCH = 'current-match'
export const OTHER_MATCH = 'other-match'

const PATTERN_SYNTAX = /[.*+?^${}()|[\]\\]/g

/** A global pattern that finds QUERY literally, ignoring case when asked. */
export function literalPattern(query: string, ignoreCase: boolean): RegExp {
  return new RegExp(query.replace(PATTERN_SYNTAX, '\\$&'), ignoreCase ? 'giu' : 'gu')
}

export function countOccurrences(text: string, pattern: RegExp): number {
  pattern.lastIndex = 0
  let count = 0
  while (pattern.exec(text)) count++
  return count
}

function markElement(doc: Document, text: string, number: number, current: number): HTMLElement {
  const mark = doc.createElement('span')
  mark.className = number === current ? CURRENT_MATCH : OTHER_MATCH
  mark.textContent = text
  return mark
}

/**
 * Appends the pieces of TEXT to PARENT: plain text between occurrences and a mark per occurrence,
 * numbered on from the marks made so far (added to MARKS); the mark numbered CURRENT is current.
 */
function appendMarkedPieces(
  doc: Document,
  parent: Node,
  text: string,
  pattern: RegExp,
  current: number,
  marks: HTMLElement[],
): void {
  pattern.lastIndex = 0
  let from = 0
  for (let found = pattern.exec(text); found; found = pattern.exec(text)) {
    if (found.index > from) parent.appendChild(doc.createTextNode(text.slice(from, found.index)))
    const mark = markElement(doc, found[0], marks.length, current)
    parent.appendChild(mark)
    marks.push(mark)
    from = found.index + found[0].length
  }
  if (from < text.length) parent.appendChild(doc.createTextNode(text.slice(from)))
}

/**
 * Marks in a view's own text nodes, each searched separately in document order and numbered on
 * across nodes, so an occurrence that crosses from one node into the next is not marked. The nodes
 * taken out are kept and put back unchanged, which gives the unmarked view again without building
 * it anew: a highlighted view of a large file has far too many nodes to copy for every step.
 */
export class TextNodeMarks {
  private texts: Text[] = []
  private replaced: { original: Text; pieces: ChildNode[] }[] = []

  /** Takes ROOT's content as it stands now as the unmarked view. */
  capture(root: Node): void {
    // Marks of the last capture may still stand in ROOT when it was not drawn again.
    this.clear()
    const walker = (root.ownerDocument ?? document).createTreeWalker(root, NodeFilter.SHOW_TEXT)
    this.texts = []
    for (let node = walker.nextNode(); node; node = walker.nextNode()) this.texts.push(node as Text)
  }

  /** The view as captured, without marks. */
  clear(): void {
    for (const { original, pieces } of this.replaced) {
      const [first, ...rest] = pieces
      first.replaceWith(original)
      for (const piece of rest) piece.remove()
    }
    this.replaced = []
  }

  /** Marks every occurrence of PATTERN, the one numbered CURRENT as current; answers the marks in order. */
  mark(pattern: RegExp, current: number): HTMLElement[] {
    this.clear()
    const marks: HTMLElement[] = []
    for (const node of this.texts) {
      pattern.lastIndex = 0
      if (!node.parentNode || !pattern.test(node.data)) continue
      const doc = node.ownerDocument
      const pieces = doc.createDocumentFragment()
      appendMarkedPieces(doc, pieces, node.data, pattern, current, marks)
      const shown = [...pieces.childNodes]
      node.replaceWith(pieces)
      this.replaced.push({ original: node, pieces: shown })
    }
    return marks
  }
}
