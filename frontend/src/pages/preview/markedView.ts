import { CURRENT_MATCH, OTHER_MATCH } from './textSearch'

/** How a view is shown unmarked, and marked afresh from the unmarked form. */
export interface MarkSource {
  /** Makes the view whole before it is marked, where it is still being drawn. */
  prepare?(target: HTMLElement): Promise<void>
  restore(target: HTMLElement): void
  /** Shows TARGET with every occurrence marked, the one numbered CURRENT as current; answers the marks in order. */
  mark(target: HTMLElement, pattern: RegExp, current: number): HTMLElement[]
}

/**
 * The element that shows a searched text. Marks are always built from the unmarked form, never
 * from marks already shown; moving the current occurrence within the same marks only swaps two classes,
 * which gives the same view without building it again.
 */
export class MarkedView {
  private marks: HTMLElement[] = []
  private markedWith = ''
  private markedTarget?: HTMLElement
  private current = -1

  constructor(
    private readonly target: () => HTMLElement | null | undefined,
    private readonly source: MarkSource,
  ) {}

  clear(): void {
    this.forget()
    const target = this.target()
    if (target) this.source.restore(target)
  }

  async prepare(): Promise<void> {
    const target = this.target()
    if (target) await this.source.prepare?.(target)
  }

  mark(pattern: RegExp, current: number): void {
    const target = this.target()
    if (!target) return
    const key = `${pattern.flags}/${pattern.source}`
    if (key === this.markedWith && target === this.markedTarget) {
      this.marks[this.current]?.classList.replace(CURRENT_MATCH, OTHER_MATCH)
      this.marks[current]?.classList.replace(OTHER_MATCH, CURRENT_MATCH)
    } else {
      this.marks = this.source.mark(target, pattern, current)
      this.markedWith = key
      this.markedTarget = target
    }
    this.current = current
  }

  /** The shown content changed under the marks (a new file). */
  forget(): void {
    this.marks = []
    this.markedWith = ''
    this.markedTarget = undefined
    this.current = -1
  }

  scrollToCurrent(): void {
    this.target()?.querySelector(`.${CURRENT_MATCH}`)?.scrollIntoView({ behavior: 'smooth', block: 'center' })
  }
}
