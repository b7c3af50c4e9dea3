// Highlighted code shown as blocks of whole lines, each laid out only while in sight: one block of
// 1 MiB of highlighted text took seconds to lay out again after every search step.
const LINES_PER_BLOCK = 500

/**
 * Moves the content of VIEW (highlighted markup, lines ending in "\n") into blocks of
 * LINES_PER_BLOCK lines. A token that runs on past a block's end is closed there and opened again,
 * a copy of the same element, in the next block, so the text and its colours stay as they were.
 */
export function splitIntoLineBlocks(view: HTMLElement, linesPerBlock = LINES_PER_BLOCK): HTMLElement[] {
  const doc = view.ownerDocument
  const blocks: HTMLElement[] = []
  // The source elements open at this point, outermost first.
  const open: Element[] = []
  let target: Node = view
  let lines = 0

  const startBlock = () => {
    const block = doc.createElement('div')
    block.className = 'code-block'
    blocks.push(block)
    target = block
    for (const element of open) target = target.appendChild(element.cloneNode(false))
  }

  const visit = (node: Node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = (node as Text).data
      let from = 0
      for (let end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', end + 1)) {
        if (++lines % linesPerBlock !== 0) continue
        target.appendChild(doc.createTextNode(text.slice(from, end + 1)))
        from = end + 1
        startBlock()
      }
      if (from < text.length) target.appendChild(doc.createTextNode(text.slice(from)))
    } else if (node.nodeType === Node.ELEMENT_NODE) {
      target = target.appendChild(node.cloneNode(false))
      open.push(node as Element)
      for (const child of [...node.childNodes]) visit(child)
      open.pop()
      target = target.parentNode!
    }
  }

  const source = [...view.childNodes]
  startBlock()
  for (const node of source) visit(node)
  const shown = blocks.filter((block, i) => i === 0 || block.textContent !== '')
  view.replaceChildren(...shown)
  keepLinesInPlace(shown, linesPerBlock)
  return shown
}

// Blocks out of sight keep the height of their lines, so the line numbers beside them stay in step.
// Each block is as wide as its longest line: a block is drawn clipped to its own box.
function keepLinesInPlace(blocks: HTMLElement[], linesPerBlock: number): void {
  if (blocks.length < 2) return
  for (const block of blocks) {
    block.style.setProperty('width', 'max-content')
    block.style.setProperty('min-width', '100%')
  }
  // The first block alone is laid out to measure a line.
  for (const block of blocks.slice(1)) block.style.setProperty('content-visibility', 'auto')
  const lineHeight = blocks[0].getBoundingClientRect().height / linesPerBlock
  if (!(lineHeight > 0)) return
  blocks.forEach((block, i) => {
    const lines = i === blocks.length - 1 ? countLines(block) : linesPerBlock
    block.style.setProperty('content-visibility', 'auto')
    block.style.setProperty('contain-intrinsic-height', `auto ${lines * lineHeight}px`)
  })
}

function countLines(block: HTMLElement): number {
  const text = block.textContent ?? ''
  let lines = 0
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines++
  return text.endsWith('\n') ? lines : lines + 1
}
