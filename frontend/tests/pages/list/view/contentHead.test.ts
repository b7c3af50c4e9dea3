import { describe, expect, test } from 'vitest'
import { contentHead } from '@/pages/list/components/contentHead'

describe('contentHead', () => {
  test.each<[string, string | null, boolean, number, number, { text: string; cut: boolean }]>([
    ['nothing', null, false, 10, 3, { text: '', cut: false }],
    ['short text stays whole', 'a\nb', false, 10, 3, { text: 'a\nb', cut: false }],
    ['cut after the last allowed line', 'a\nb\nc\nd', false, 100, 3, { text: 'a\nb\nc', cut: true }],
    ['the last line ending in its newline leaves nothing out', 'a\nb\nc\n', false, 100, 3, { text: 'a\nb\nc\n', cut: false }],
    ['cut at the size', 'abcdefgh', false, 5, 3, { text: 'abcde', cut: true }],
    ['never half of a surrogate pair', 'abcd😀x', false, 5, 3, { text: 'abcd', cut: true }],
    ['a text read as a head counts as cut', 'abc', true, 10, 3, { text: 'abc', cut: true }],
  ])('%s', (_name, text, alreadyCut, maxChars, maxLines, expected) => {
    expect(contentHead(text, alreadyCut, maxChars, maxLines)).toEqual(expected)
  })
})
