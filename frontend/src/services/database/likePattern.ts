// LIKE keeps its ASCII case folding, but the user's text is matched literally: its `%`, `_` and
// the escape character itself are escaped, so searching "50%" does not find everything.

/** The SQL clause that goes after every LIKE built from `containsPattern`. */
export const LIKE_ESCAPE = "ESCAPE '\\'"

/** A LIKE pattern matching any value that contains TEXT. */
export function containsPattern(text: string): string {
  return '%' + text.replace(/[\\%_]/g, (c) => '\\' + c) + '%'
}
