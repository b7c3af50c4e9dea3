import { expect, test } from 'vitest'
import { textChunks } from '@/pages/preview/textChunks'

test.each([
  ['lines kept whole, each block at least the size', 'ab\ncd\nef\ngh', 4, ['ab\ncd\n', 'ef\ngh']],
  ['a line longer than a block is one block', 'abcdefgh\nij', 3, ['abcdefgh\n', 'ij']],
  ['an empty line starts the next block', 'ab\n\ncd\n', 3, ['ab\n', '\ncd\n']],
  ['a short text is one block', 'short', 64, ['short']],
  ['nothing makes no block', '', 4, []],
])('%s', (_name, text, size, blocks) => {
  const chunks = textChunks(document, text, size)
  expect(chunks.map((chunk) => chunk.textContent)).toEqual(blocks)
  expect(chunks.every((chunk) => chunk.childNodes.length === 1 && chunk.firstChild?.nodeType === Node.TEXT_NODE)).toBe(true)
})
