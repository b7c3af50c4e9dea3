const KEYWORDS = ['function', 'var', 'const', 'if', 'for', 'return', 'class']
const SYMBOLS = /[{};=()<>]/

// A text of megabytes is read a stretch at a time. Stretches overlap by a keyword's length less
// one, so no keyword or comment mark falls between two.
const STRETCH_CHARS = 1 << 20
const OVERLAP_CHARS = Math.max(...KEYWORDS.map((word) => word.length)) - 1

// The rules, a stretch at a time: yields after each stretch, returns the verdict. A single hit of
// any rule is enough; a hit ends the reading.
function* judge(text: string): Generator<void, boolean> {
  for (let start = 0; start < text.length; start += STRETCH_CHARS) {
    const stretch = text.slice(start, start + STRETCH_CHARS + OVERLAP_CHARS)
    if (SYMBOLS.test(stretch) || KEYWORDS.some((word) => stretch.includes(word))) return true
    if (stretch.includes('//') || stretch.includes('/*')) return true
    yield
  }
  // More than half of the lines (split at "\n") start with two blanks or a tab, when there are
  // several; counted in place.
  let lines = 0
  let indented = 0
  for (let start = 0, stretchEnd = STRETCH_CHARS; ; ) {
    lines++
    if (text.startsWith('  ', start) || text.startsWith('\t', start)) indented++
    const end = text.indexOf('\n', start)
    if (end < 0) break
    start = end + 1
    if (start >= stretchEnd) {
      stretchEnd = start + STRETCH_CHARS
      yield
    }
  }
  return lines > 1 && indented > lines / 2
}

/**
 * A cheap guess whether a copied text is code. Deliberately loose: a single hit of any rule is
 * enough, and keywords match inside longer words too.
 */
export function isCodeText(text: string | null | undefined): boolean {
  if (!text) return false
  const steps = judge(text)
  for (;;) {
    const step = steps.next()
    if (step.done) return step.value
  }
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

/** The same guess, giving the page back between the stretches of a long text. */
export async function isCodeTextInSteps(text: string | null | undefined): Promise<boolean> {
  if (!text) return false
  const steps = judge(text)
  for (;;) {
    const step = steps.next()
    if (step.done) return step.value
    await nextTask()
  }
}
