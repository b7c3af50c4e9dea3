import { rareStart } from './likeAnchor'

// LIKE keeps its ASCII case folding, but the user's text is matched literally: its `%`, `_` and
// the escape character itself are escaped, so searching "50%" does not find everything.

/** The SQL clause that goes after every LIKE built from `containsPattern`. */
export const LIKE_ESCAPE = "ESCAPE '\\'"

/**
 * SQLite refuses a LIKE pattern of more bytes than this ("LIKE or GLOB pattern too complex"), and
 * a connection cannot raise the bound.
 */
export const LIKE_PATTERN_MAX_BYTES = 50_000

/** A LIKE pattern matching any value that contains TEXT. */
export function containsPattern(text: string): string {
  return '%' + text.replace(/[\\%_]/g, (c) => '\\' + c) + '%'
}

const utf8 = new TextEncoder()

/**
 * The test "a column contains TEXT", ASCII letters in either case, for any column: TEXT is bound
 * once through PARAM, which answers its placeholder. A text too long for a LIKE pattern is found by
 * instr over lower(), which folds ASCII letters only, as LIKE does. A text that holds a much rarer
 * character than its first is first looked for from that character on (see likeAnchor).
 */
export function containsTest(text: string, param: (value: unknown) => string): (column: string) => string {
  const pattern = containsPattern(text)
  if (utf8.encode(pattern).length <= LIKE_PATTERN_MAX_BYTES) {
    const placeholder = param(pattern)
    const whole = (column: string) => `${column} LIKE ${placeholder} ${LIKE_ESCAPE}`
    const start = rareStart(text)
    if (start === undefined) return whole
    const rest = param(containsPattern(text.slice(start)))
    return (column) => `(${column} LIKE ${rest} ${LIKE_ESCAPE} AND ${whole(column)})`
  }
  const placeholder = param(text)
  return (column) => `instr(lower(${column}), lower(${placeholder})) > 0`
}
