// The row id the item editor edits, from its address or an event.

/** A row id from the address or an event: an integer, or NaN when there is none. */
export function readItemId(value: unknown): number {
  const first = Array.isArray(value) ? value[0] : value
  if (typeof first === 'number') return Number.isInteger(first) ? first : NaN
  if (typeof first !== 'string') return NaN
  return parseInt(first, 10)
}

/** Whether ID can name a row: a number other than 0 (the address may give none). */
export function isUsableId(id: number): boolean {
  return !Number.isNaN(id) && id !== 0
}
