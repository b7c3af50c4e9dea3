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

/** TEXT as text nodes and marks; nothing in it is read as markup. */
export function markText(doc: Document, text: string, pattern: RegExp, current: number) {
  const fragment = doc.createDocumentFragment()
  const marks: HTMLElement[] = []
  appendMarkedPieces(doc, fragment, text, pattern, current, marks)
  return { node: fragment as Node, marks }
}

/**
 * Marks occurrences inside each text node of ROOT separately, in document order, numbering them on
 * across nodes. An occurrence that crosses from one node into the next is not marked.
 */
export function markTextNodes(root: Node, pattern: RegExp, current: number) {
  const doc = root.ownerDocument ?? document
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT)
  const texts: Text[] = []
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node as Text)
  const marks: HTMLElement[] = []
  for (const node of texts) {
    pattern.lastIndex = 0
    if (!pattern.test(node.data)) continue
    const pieces = doc.createDocumentFragment()
    appendMarkedPieces(doc, pieces, node.data, pattern, current, marks)
    node.replaceWith(pieces)
  }
  return { node: root, marks }
}
