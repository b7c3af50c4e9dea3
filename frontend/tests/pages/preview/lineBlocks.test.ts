import { expect, test } from 'vitest'
import { splitIntoLineBlocks } from '@/pages/preview/lineBlocks'

// Highlighted markup whose tokens run across lines, as a multi-line comment or string does.
const MARKUP = 'a\n<span class="c">b\nc\n<i>d\ne</i></span>\nf\n'

test.each([
  [2, ['a\n<span class="c">b\n</span>', '<span class="c">c\n<i>d\n</i></span>', '<span class="c"><i>e</i></span>\nf\n']],
  [3, ['a\n<span class="c">b\nc\n</span>', '<span class="c"><i>d\ne</i></span>\nf\n']],
  [10, ['a\n<span class="c">b\nc\n<i>d\ne</i></span>\nf\n']],
])('blocks of %i lines keep the text and close and reopen the tokens', (lines, blocks) => {
  const view = document.createElement('pre')
  view.innerHTML = MARKUP
  const text = view.textContent
  const shown = splitIntoLineBlocks(view, lines)
  expect(shown.map((block) => block.innerHTML)).toEqual(blocks)
  expect(view.textContent).toBe(text)
  expect([...view.children]).toEqual(shown)
})
