// Code shown as blocks of whole lines, each laid out only while in sight: one block of 1 MiB of
// highlighted text took seconds to lay out again after every search step.
export const LINES_PER_BLOCK = 500

/** TEXT cut after every LINES_PER_BLOCK-th line break; a last block with nothing in it is left out. */
export function splitTextIntoLineBlocks(text: string, linesPerBlock = LINES_PER_BLOCK): string[] {
  const blocks: string[] = []
  let from = 0
  let lines = 0
  for (let end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', end + 1)) {
    if (++lines % linesPerBlock !== 0) continue
    blocks.push(text.slice(from, end + 1))
    from = end + 1
  }
  if (from < text.length || blocks.length === 0) blocks.push(text.slice(from))
  return blocks
}

const TAG_OR_LINE_BREAK = /<(\/?)([a-zA-Z][\w-]*)[^>]*>|\n/g

/**
 * Highlighted MARKUP (text and elements, lines ending in "\n") cut into the same blocks as
 * `splitTextIntoLineBlocks` cuts its text. An element that runs on past a block's end is closed
 * there and opened again, with the same opening tag, in the next block, so every block is whole
 * markup and the text and its colours stay as they were.
 */
export function splitMarkupIntoLineBlocks(markup: string, linesPerBlock = LINES_PER_BLOCK): string[] {
  const blocks: string[] = []
  // The opening tags and names of the elements open at this point, outermost first.
  const open: { tag: string; name: string }[] = []
  let block = ''
  let hasText = false
  let from = 0
  let lines = 0

  const take = (to: number) => {
    if (to > from) {
      block += markup.slice(from, to)
      hasText = true
    }
    from = to
  }

  TAG_OR_LINE_BREAK.lastIndex = 0
  for (let found = TAG_OR_LINE_BREAK.exec(markup); found; found = TAG_OR_LINE_BREAK.exec(markup)) {
    if (found[0] === '\n') {
      if (++lines % linesPerBlock !== 0) continue
      take(found.index + 1)
      for (let i = open.length - 1; i >= 0; i--) block += `</${open[i].name}>`
      blocks.push(block)
      block = open.map((element) => element.tag).join('')
      hasText = false
      continue
    }
    take(found.index)
    block += found[0]
    from = found.index + found[0].length
    if (found[1]) open.pop()
    else open.push({ tag: found[0], name: found[2] })
  }
  take(markup.length)
  if (hasText || blocks.length === 0) blocks.push(block)
  return blocks
}

/** The height of one line, from a block of LINES lines as laid out now. */
export function lineHeightOf(block: HTMLElement, lines = LINES_PER_BLOCK): number {
  return block.getBoundingClientRect().height / lines
}

/**
 * Blocks out of sight are laid out only when they come into sight, and meanwhile keep the height of
 * their lines, so the line numbers beside them stay in step. Each block is as wide as its longest
 * line: a block is drawn clipped to its own box.
 */
export function keepLinesInPlace(blocks: HTMLElement[], lineHeight: number): void {
  if (blocks.length < 2 || !(lineHeight > 0)) return
  blocks.forEach((block) => {
    block.style.setProperty('width', 'max-content')
    block.style.setProperty('min-width', '100%')
    block.style.setProperty('content-visibility', 'auto')
    block.style.setProperty('contain-intrinsic-height', `auto ${countLines(block.textContent ?? '') * lineHeight}px`)
  })
}

/** The lines a block of TEXT shows: a last line break ends the last line, it starts none. */
export function countLines(text: string): number {
  let lines = 0
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) lines++
  return text.endsWith('\n') ? lines : lines + 1
}
