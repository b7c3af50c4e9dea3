import { expect, test } from 'vitest'
import { splitMarkupIntoLineBlocks, splitTextIntoLineBlocks } from '@/pages/preview/lineBlocks'

// Highlighted markup whose tokens run across lines, as a multi-line comment or string does.
const MARKUP = 'a\n<span class="c">b\nc\n<i>d\ne</i></span>\nf\n'

const textOf = (markup: string) => {
  const element = document.createElement('div')
  element.innerHTML = markup
  return element.textContent
}

test.each<[string, string, number, string[]]>([
  ['tokens across two ends', MARKUP, 2, ['a\n<span class="c">b\n</span>', '<span class="c">c\n<i>d\n</i></span>', '<span class="c"><i>e</i></span>\nf\n']],
  ['tokens across one end', MARKUP, 3, ['a\n<span class="c">b\nc\n</span>', '<span class="c"><i>d\ne</i></span>\nf\n']],
  ['one block', MARKUP, 10, [MARKUP]],
  // Nothing but reopened tokens would follow the last end: no empty block.
  ['an end on the last line break', 'a\n<span class="c">b\n</span>', 2, ['a\n<span class="c">b\n</span>']],
  ['escaped text stays escaped', '<span class="s">&lt;b&gt;\n&amp;</span>\n', 1, ['<span class="s">&lt;b&gt;\n</span>', '<span class="s">&amp;</span>\n']],
  ['no text', '', 2, ['']],
])('%s: the blocks keep the text and close and reopen the tokens', (_name, markup, lines, blocks) => {
  const shown = splitMarkupIntoLineBlocks(markup, lines)
  expect(shown).toEqual(blocks)
  // The plain lines of each block are the blocks the text alone is cut into.
  expect(shown.map(textOf)).toEqual(splitTextIntoLineBlocks(textOf(markup)!, lines))
})
