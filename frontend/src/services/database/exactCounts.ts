// The short rows that hold a text are counted in the index alone where it finds exactly the rows
// LIKE does:
// - a text of three characters is one run: a short row holds it exactly when the index has the run
//   for the row;
// - a row whose words include a text of ASCII letters and digits holds it, so when as many short
//   rows have the word as have every run looked up of it, those are the rows holding it.
// Both need the index to fold case as LIKE does, for every character of the text: LIKE folds ASCII
// letters alone, the index by Unicode's rules. They agree on ASCII characters that nothing else
// folds to (the Kelvin sign folds to "k" and the long s to "s"), and on characters without case
// (but U+FFFD, which the index also reads U+FFFE and U+FFFF as).

/** How the index counts a text exactly: by its one run, or by its word. */
export type ExactCount = 'run' | 'word'

function foldsAsLike(c: string): boolean {
  const code = c.codePointAt(0) ?? 0
  if (code < 0x80) return !/[ksKS]/.test(c)
  if ((code >= 0xd800 && code <= 0xdfff) || (code >= 0xfffd && code <= 0xffff)) return false
  return c.toLowerCase() === c && c.toUpperCase() === c
}

/** How the index counts the short rows holding TEXT exactly; undefined where it cannot. */
export function exactCountOf(text: string): ExactCount | undefined {
  const chars = [...text]
  if (text.includes('\0') || !chars.every(foldsAsLike)) return undefined
  if (chars.length === 3) return 'run'
  return chars.length > 3 && /^[0-9A-Za-z]+$/.test(text) ? 'word' : undefined
}
