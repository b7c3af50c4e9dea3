// A long text shown as blocks of whole lines: the view lays out and draws only the blocks in sight,
// where one block of 10 MiB took seconds for every change.
const CHUNK_CHARS = 64 * 1024

/**
 * TEXT as blocks of whole lines of at least CHUNK_CHARS characters each (the last may be shorter),
 * each block one text node in an element of its own. A line never spans two blocks, so the blocks
 * show exactly what one block of the whole text would.
 */
export function textChunks(doc: Document, text: string, chunkChars = CHUNK_CHARS): HTMLElement[] {
  const chunks: HTMLElement[] = []
  for (let from = 0; from < text.length; ) {
    const lineEnd = from + chunkChars >= text.length ? -1 : text.indexOf('\n', from + chunkChars - 1)
    const end = lineEnd < 0 ? text.length : lineEnd + 1
    const chunk = doc.createElement('div')
    chunk.className = 'text-chunk'
    chunk.textContent = text.slice(from, end)
    // Blocks out of sight keep an estimated height until they are first drawn.
    chunk.style.setProperty('content-visibility', 'auto')
    chunk.style.setProperty('contain-intrinsic-size', `auto ${Math.ceil((end - from) / 60) * 1.5}em`)
    chunks.push(chunk)
    from = end
  }
  return chunks
}
