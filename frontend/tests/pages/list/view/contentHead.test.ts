import { describe, expect, test } from 'vitest'
import { CARD_HEAD, characterEnd, contentHead, type HeadBounds } from '@/pages/list/components/contentHead'

const bounds = (lines: number, lineChars: number, chars = 1000): HeadBounds => ({ lines, lineChars, chars })

describe('contentHead', () => {
  test.each<[string, string | null, boolean, HeadBounds, { text: string; cut: boolean }]>([
    ['nothing', null, false, bounds(3, 10), { text: '', cut: false }],
    ['short text stays whole', 'a\nb', false, bounds(3, 10), { text: 'a\nb', cut: false }],
    ['cut after the last allowed line', 'a\nb\nc\nd', false, bounds(3, 10), { text: 'a\nb\nc', cut: true }],
    ['the last line ending in its newline leaves nothing out', 'a\nb\nc\n', false, bounds(3, 10), { text: 'a\nb\nc\n', cut: false }],
    ['an empty last line is a line', 'a\n\nb', false, bounds(2, 10), { text: 'a\n', cut: true }],
    ['a long line is cut, the next lines still shown', 'abcdefgh\nij', false, bounds(3, 5), { text: 'abcde\nij', cut: true }],
    ['the whole is bounded too', 'abcd\nefgh\nijkl', false, bounds(9, 9, 8), { text: 'abcd\nefg', cut: true }],
    ['never half of a surrogate pair', 'abcd😀x', false, bounds(3, 5), { text: 'abcd', cut: true }],
    ['an emoji with its modifier and joined parts stays whole', 'ab👩🏽‍💻c', false, bounds(3, 5), { text: 'ab', cut: true }],
    ['a flag stays whole', 'a🇨🇳🇺🇸', false, bounds(3, 6), { text: 'a🇨🇳', cut: true }],
    ['a letter keeps its marks', 'e\u0301e\u0301e\u0301', false, bounds(3, 5), { text: 'e\u0301e\u0301', cut: true }],
    ['a letter under more marks than a line holds is cut between code points', 'a' + '\u0301'.repeat(50), false, bounds(3, 5), { text: 'a\u0301\u0301\u0301\u0301', cut: true }],
    ['CJK is cut at the bound', '剪贴板历史管理器', false, bounds(3, 4), { text: '剪贴板历', cut: true }],
    ['a line end of two characters is not split', 'abcd\r\nef', false, bounds(3, 4), { text: 'abcd\r\nef', cut: false }],
    ['a text read as a head counts as cut', 'abc', true, bounds(3, 10), { text: 'abc', cut: true }],
  ])('%s', (_name, text, alreadyCut, limits, expected) => {
    expect(contentHead(text, alreadyCut, limits)).toEqual(expected)
  })

  // What a card lays out, whatever was copied: the shapes that froze the page.
  test.each([
    ['one long line', 'x'.repeat(65_536)],
    ['emoji alone', '😀🙃'.repeat(30_000)],
    ['emoji with modifiers and joiners', '👨‍👩‍👧‍👦👍🏽🏳️‍🌈'.repeat(5_000)],
    ['CJK on one line', '剪贴板'.repeat(20_000)],
    ['combining marks', 'a\u0301\u0308'.repeat(20_000)],
    ['many short lines', 'line\n'.repeat(20_000)],
    ['many long lines', ('y'.repeat(1000) + '\n').repeat(60)],
  ])('a card lays out a bounded head of %s, cut at a character', (_name, text) => {
    const head = contentHead(text)
    expect(head.cut).toBe(true)
    expect(head.text.length).toBeLessThanOrEqual(CARD_HEAD.chars)
    const lines = head.text.split('\n')
    const copied = text.split('\n')
    expect(lines.length).toBeLessThanOrEqual(CARD_HEAD.lines)
    lines.forEach((line, i) => {
      expect(line.length).toBeLessThanOrEqual(CARD_HEAD.lineChars)
      // Each line shown is the start of its line, ending where a character ends.
      expect(copied[i].startsWith(line)).toBe(true)
      expect(characterEnd(copied[i], line.length)).toBe(line.length)
    })
  })
})
