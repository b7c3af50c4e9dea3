import hljs from 'highlight.js'
import { highlightInBackground } from './backgroundHighlight'
import { countLines, keepLinesInPlace, lineHeightOf, splitTextIntoLineBlocks } from './lineBlocks'

// The most of the first block highlighted before it is shown: a block of long lines (a minified
// file is one line) would take as long as the whole file.
const FIRST_SCREEN_CHARS = 20_000

// When idle time is not offered, one block is highlighted per task.
const requestIdle: (run: (deadline: { timeRemaining(): number }) => void) => unknown =
  typeof requestIdleCallback === 'function'
    ? (run) => requestIdleCallback(run)
    : (run) => setTimeout(() => run({ timeRemaining: () => 0 }), 0)

/**
 * The code view's content: the file's lines in blocks, the first one highlighted at once and the
 * others shown as their plain text until the whole file's highlighting, made off the page's thread,
 * is there and they come into sight or the page is idle. Highlighting a large file before showing
 * anything took seconds.
 */
export class CodeBlocks {
  private view?: HTMLElement
  private blocks: HTMLElement[] = []
  /** The highlighted markup of each block, once the whole file is highlighted. */
  private markup?: string[]
  private highlighted: boolean[] = []
  /** What the first block shows, highlighted on its own. */
  private firstMarkup = ''
  private observer?: IntersectionObserver
  private idleQueued = false
  private generation = 0
  private wake: (() => void)[] = []
  /** Changes whenever the view's content does. */
  version = 0

  /**
   * Shows TEXT in VIEW, highlighted in LANGUAGE when the highlighter knows it, else as plain text,
   * and its line numbers in LINE_NUMBERS. SCROLLER is the element that scrolls both.
   */
  show(view: HTMLElement, lineNumbers: HTMLElement, text: string, language: string, scroller?: HTMLElement): void {
    this.stop()
    const generation = ++this.generation
    this.view = view
    this.markup = undefined
    delete view.dataset.highlighted
    const lines = splitTextIntoLineBlocks(text)
    this.blocks = lines.map((part) => block(view, 'code-block', part))
    const numbers = numberBlocks(lineNumbers, lines)
    // Out of sight from the start: only the first block is laid out before the first screen.
    for (const later of [...this.blocks.slice(1), ...numbers.slice(1)]) later.style.setProperty('content-visibility', 'auto')
    view.replaceChildren(...this.blocks)
    lineNumbers.replaceChildren(...numbers)
    // As wide as the last number from the start, though only the numbers in sight are laid out.
    lineNumbers.style.setProperty('min-width', `${String(countLines(text)).length}ch`)
    this.version++
    const highlightable = !!language && !!hljs.getLanguage(language)
    this.highlighted = this.blocks.map(() => !highlightable)
    if (highlightable) {
      const head = firstScreen(lines[0])
      const markup = hljs.highlight(head, { language }).value
      this.blocks[0].innerHTML = markup
      // The rest of a long block shows as text until the whole file's highlighting replaces it.
      const rest = lines[0].slice(head.length)
      if (rest) this.blocks[0].append(rest)
      this.firstMarkup = rest ? '' : markup
    }
    if (this.blocks.length > 1) {
      const lineHeight = lineHeightOf(this.blocks[0])
      keepLinesInPlace(this.blocks, lineHeight)
      keepLinesInPlace(numbers, lineHeight)
    }
    if (!highlightable) return this.finish()
    // A file of one block, highlighted whole already: no other highlighting to wait for.
    if (this.blocks.length === 1 && this.firstMarkup) return this.finish()

    this.observeSight(scroller)
    highlightInBackground(text, language).then(
      (markup) => {
        if (generation !== this.generation) return
        // Cut as the text was; anything else would not line up with the blocks shown.
        if (markup.length !== this.blocks.length) return this.finish()
        this.markup = markup
        this.highlight(0)
        this.inSight.forEach((i) => this.highlight(i))
        this.queueIdle()
        this.notify()
      },
      // Overtaken by another file, or not to be had: the plain lines stand.
      () => {
        if (generation === this.generation) this.finish()
      },
    )
  }

  /** Resolves once every block shows its highlighted markup, highlighting the rest at once. */
  async whole(): Promise<void> {
    for (;;) {
      const generation = this.generation
      if (this.highlighted.every(Boolean)) return
      if (this.markup) {
        this.blocks.forEach((_, i) => this.highlight(i))
        return
      }
      await new Promise<void>((resolve) => this.wake.push(resolve))
      if (generation !== this.generation) continue
    }
  }

  /** Resolves once every block is highlighted in its own time, or another file is shown. */
  async settled(): Promise<void> {
    const generation = this.generation
    while (generation === this.generation && !this.highlighted.every(Boolean)) {
      await new Promise<void>((resolve) => this.wake.push(resolve))
    }
  }

  /** Stops watching the view; what it shows stays. */
  stop(): void {
    this.generation++
    this.observer?.disconnect()
    this.observer = undefined
    this.inSight.clear()
    this.notify()
  }

  private inSight = new Set<number>()

  private observeSight(scroller?: HTMLElement): void {
    if (typeof IntersectionObserver !== 'function') return
    const index = new Map(this.blocks.map((block, i) => [block as Element, i]))
    this.observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const i = index.get(entry.target)
          if (i === undefined) continue
          if (entry.isIntersecting) this.inSight.add(i)
          else this.inSight.delete(i)
          if (entry.isIntersecting && this.markup) this.highlight(i)
        }
      },
      // A screen ahead, so scrolling meets highlighted lines.
      { root: scroller, rootMargin: '100% 0px' },
    )
    this.blocks.forEach((block) => this.observer!.observe(block))
  }

  private queueIdle(): void {
    if (this.idleQueued) return
    this.idleQueued = true
    const generation = this.generation
    requestIdle((deadline) => {
      this.idleQueued = false
      if (generation !== this.generation) return
      do {
        const next = this.highlighted.indexOf(false)
        if (next < 0) return
        this.highlight(next)
      } while (deadline.timeRemaining() > 0)
      this.queueIdle()
    })
  }

  private highlight(i: number): void {
    if (this.highlighted[i] || !this.markup) return
    this.highlighted[i] = true
    // The first block's own highlighting stands when the whole file's agrees with it.
    if (i > 0 || this.markup[0] !== this.firstMarkup) {
      this.blocks[i].innerHTML = this.markup[i]
      this.version++
    }
    this.observer?.unobserve(this.blocks[i])
    if (this.highlighted.every(Boolean)) this.finish()
  }

  private finish(): void {
    this.highlighted = this.blocks.map(() => true)
    this.observer?.disconnect()
    this.observer = undefined
    if (this.view) this.view.dataset.highlighted = 'all'
    this.notify()
  }

  private notify(): void {
    const waiting = this.wake
    this.wake = []
    for (const resolve of waiting) resolve()
  }
}

/** As much of BLOCK as the first screen needs: whole lines where it can, never half a character. */
function firstScreen(block: string): string {
  if (block.length <= FIRST_SCREEN_CHARS) return block
  const lineEnd = block.lastIndexOf('\n', FIRST_SCREEN_CHARS - 1)
  if (lineEnd >= 0) return block.slice(0, lineEnd + 1)
  const cut = /[\uD800-\uDBFF]/.test(block[FIRST_SCREEN_CHARS - 1]) ? FIRST_SCREEN_CHARS - 1 : FIRST_SCREEN_CHARS
  return block.slice(0, cut)
}

function block(parent: HTMLElement, className: string, text: string): HTMLElement {
  const element = parent.ownerDocument.createElement('div')
  element.className = className
  element.textContent = text
  return element
}

/** The numbers of the lines of each block of LINES, numbered on from block to block. */
function numberBlocks(parent: HTMLElement, lines: string[]): HTMLElement[] {
  let next = 1
  return lines.map((part) => {
    const numbers: number[] = []
    for (let count = countLines(part); count > 0; count--) numbers.push(next++)
    // Each block's numbers end their last line as the code block's last line break does.
    return block(parent, 'line-number-block', numbers.join('\n') + '\n')
  })
}
