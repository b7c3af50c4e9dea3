import { describe, expect, test } from 'vitest'
import { isCodeText, isCodeTextInSteps } from '@/utils/codeText'
import { isImageFile } from '@/utils/fileTypes'

describe('isImageFile', () => {
  test.each([
    ['a lower-case extension', '/home/u/photo.png', true],
    ['a capitalised extension', '/home/u/Shot.PNG', true],
    ['jpeg', 'a.jpeg', true],
    ['svg', 'logo.svg', true],
    ['the last dot decides', 'archive.png.zip', false],
    ['a bare extension without a dot', 'png', false],
    ['a dot in a folder only', '/home/u/pics.png/readme', false],
    ['a trailing dot', 'photo.', false],
    ['an unknown image kind', 'scan.tiff', false],
    ['a name that only exists on the prototype', 'a.constructor', false],
  ])('%s: %s', (_name, path, expected) => {
    expect(isImageFile(path)).toBe(expected)
  })
})

describe('isCodeText', () => {
  test.each([
    ['the empty text', '', false],
    ['no text at all', undefined, false],
    ['plain words', 'Hello world', false],
    ['a keyword inside a longer word', 'See you before noon', true],
    ['a keyword is case-sensitive', 'Return To Sender', false],
    ['an assignment', 'a = b', true],
    ['a parenthesis', 'call me (maybe)', true],
    ['a comment marker', 'see http://example.org', true],
    ['most lines indented', 'list\n\tone\n\ttwo', true],
    ['half the lines indented is not enough', 'list\n  one', false],
    ['a single indented line', '  indented', false],
    ['the empty line after a last line end counts', 'list\n  one\n  two\n', false],
    ['indented empty lines count', '  \n\t\nlist', true],
    // Long texts are read a stretch (2^20 characters) at a time.
    ['a keyword across the end of a stretch', 'x'.repeat(2 ** 20 - 3) + 'function', true],
    ['a comment mark across the end of a stretch', 'x'.repeat(2 ** 20 - 1) + '//', true],
    ['a symbol in a later stretch', 'x'.repeat(3 * 2 ** 20) + ';', true],
    ['long plain text', 'plain words\n'.repeat(300_000), false],
    ['most of many lines indented', '  indented\n'.repeat(200_000) + 'last', true],
    ['half of many lines indented', 'plain\n  indented\n'.repeat(100_000), false],
  ])('%s', async (_name, text, expected) => {
    expect(isCodeText(text)).toBe(expected)
    await expect(isCodeTextInSteps(text)).resolves.toBe(expected)
  })

  test('a long text is judged in steps, with other tasks run in between', async () => {
    let otherTaskRan = false
    const verdict = isCodeTextInSteps('plain words\n'.repeat(400_000)).then((code) => [code, otherTaskRan])
    setTimeout(() => (otherTaskRan = true), 0)
    await expect(verdict).resolves.toEqual([false, true])
  })
})
