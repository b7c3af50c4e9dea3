import { describe, expect, test } from 'vitest'
import { isCodeText } from '@/utils/codeText'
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
  ])('%s', (_name, text, expected) => {
    expect(isCodeText(text)).toBe(expected)
  })
})
