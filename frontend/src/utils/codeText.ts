const KEYWORDS = ['function', 'var', 'const', 'if', 'for', 'return', 'class']
const SYMBOLS = /[{};=()<>]/

/**
 * A cheap guess whether a copied text is code. Deliberately loose: a single hit of any rule is
 * enough, and keywords match inside longer words too.
 */
export function isCodeText(text: string | null | undefined): boolean {
  if (!text) return false
  let score = 0
  if (KEYWORDS.some((word) => text.includes(word))) score += 2
  if (SYMBOLS.test(text)) score += 1
  if (text.includes('//') || text.includes('/*')) score += 2
  const lines = text.split('\n')
  if (lines.length > 1) {
    const indented = lines.filter((line) => line.startsWith('  ') || line.startsWith('\t')).length
    if (indented > lines.length / 2) score += 1
  }
  return score >= 1
}
