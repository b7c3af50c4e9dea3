/** Placeholder -> value, filled in the order given: `{ '${pluginName}': name, '${version}': v }`. */
export type PlaceholderValues = Readonly<Record<string, string | number>>

/**
 * Fills a label text: the first occurrence of each placeholder in the label becomes its value,
 * inserted as it is; later occurrences stay. Values are never searched for placeholders, so a
 * plugin called "${version}" or a value holding "$&" comes through literally. A missing label
 * gives the empty text.
 */
export function fillPlaceholders(label: unknown, values: PlaceholderValues): string {
  if (typeof label !== 'string') return ''
  // The label split into pieces still to search and values already inserted.
  const pieces: { text: string; filled: boolean }[] = [{ text: label, filled: false }]
  for (const [placeholder, value] of Object.entries(values)) {
    if (placeholder === '') continue
    const at = pieces.findIndex((piece) => !piece.filled && piece.text.includes(placeholder))
    if (at < 0) continue
    const { text } = pieces[at]
    const start = text.indexOf(placeholder)
    pieces.splice(
      at,
      1,
      { text: text.slice(0, start), filled: false },
      { text: String(value), filled: true },
      { text: text.slice(start + placeholder.length), filled: false },
    )
  }
  return pieces.map((piece) => piece.text).join('')
}
