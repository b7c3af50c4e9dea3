// SQLite runs a LIKE '%text%' by looking for the text's first character and trying a match at each
// place it occurs. A text that starts with a common letter ("example", "Documents") is tried at
// nearly every tenth character of the history. Where the text holds a much rarer character, a first
// LIKE from that character on, which every value that contains the text passes too, leaves the
// whole test to the few values that hold it.

// How often a character turns up in text, roughly: 3 for the commonest letters, 0 for digits and
// punctuation. Blanks and other characters are never a starting point (SQLite looks for a
// character beyond ASCII one by one, and blanks are everywhere).
const COMMON_LETTERS = 'etaoinshr'
const MIDDLE_LETTERS = 'dlcumwfgypb'
const RARE_LETTERS = 'vkjxqz'
const NO_START = 4

function frequency(c: string): number {
  const lower = c.toLowerCase()
  if (COMMON_LETTERS.includes(lower)) return 3
  if (MIDDLE_LETTERS.includes(lower)) return 2
  if (RARE_LETTERS.includes(lower)) return 1
  return c > ' ' && c <= '~' ? 0 : NO_START
}

/**
 * Where in TEXT a first test should start: the first of its rarest characters, when that is much
 * rarer than the character TEXT starts with; otherwise nothing. A LIKE pattern ends at a NUL, so
 * nothing after one is a starting point.
 */
export function rareStart(text: string): number | undefined {
  let best = -1
  let bestFrequency = NO_START
  const nul = text.indexOf('\0')
  const end = nul < 0 ? text.length : nul
  for (let i = 1; i < end; i++) {
    const f = frequency(text[i])
    if (f < bestFrequency) {
      best = i
      bestFrequency = f
    }
  }
  return best > 0 && frequency(text[0]) - bestFrequency >= 2 ? best : undefined
}
