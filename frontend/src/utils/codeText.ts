const KEYWORDS = ['function', 'var', 'const', 'if', 'for', 'return', 'class']
const SYMBOLS = /[{};=()<>]/

/**
 * A cheap guess whether a copied text is code. Deliberately loose: a single hit of any rule is
 * enough, and keywords match inside longer words too. A hit ends the scan, and the lines are
 * counted in place: a copied text may be megabytes.
 */
export function isCodeText(text: string | null | undefined): boolean {
  if (!text) return false
  if (SYMBOLS.test(text)) return true
  if (KEYWORDS.some((word) => text.includes(word))) return true
  if (text.includes('//') || text.includes('/*')) return true
  return mostLinesIndented(text)
}

// More than half of the lines (split at "\n") start with two blanks or a tab, when there are several.
function mostLinesIndented(text: string): boolean {
  let lines = 0
  let indented = 0
  for (let start = 0; ; ) {
    lines++
    if (text.startsWith('  ', start) || text.startsWith('\t', start)) indented++
    const end = text.indexOf('\n', start)
    if (end < 0) break
    start = end + 1
  }
  return lines > 1 && indented > lines / 2
}
