/** The text of a failure for a log line: commands reject with their error text, scripts with an Error. */
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure
  if (failure instanceof Error) return failure.message
  return String(failure)
}
