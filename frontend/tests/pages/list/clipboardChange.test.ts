import { describe, expect, test } from 'vitest'
import { ChangesInHand, readChange } from '@/pages/list/clipboardChange'

describe('changes in hand', () => {
  test.each([
    ['the same text read twice', { type: 'text', content: 'abc', copy_time: 1 }, { type: 'text', content: 'abc', copy_time: 2 }, false],
    ['another text of the same length', { type: 'text', content: 'abc' }, { type: 'text', content: 'abd' }, true],
    ['the same text under another type', { type: 'text', content: 'abc' }, { type: 'code', content: 'abc' }, true],
    ['the same file list', { type: 'file', file_path: '["/a"]' }, { type: 'file', file_path: '["/a"]' }, false],
    ['a text that reads like a path list', { type: 'file', file_path: '["/a"]' }, { type: 'file', content: '["/a"]' }, true],
    ['an empty change and another', {}, {}, false],
  ])('%s', (_name, first, second, both) => {
    const inHand = new ChangesInHand()
    expect(inHand.add(readChange(first))).toBe(true)
    expect(inHand.add(readChange(second))).toBe(both)
    // Once done with, the same change is taken again.
    inHand.delete(readChange(first))
    expect(inHand.add(readChange(first))).toBe(true)
  })
})

describe('reading a payload', () => {
  test.each([
    ['a text with its time', { type: 'text', content: 'x', copy_time: 5 }, { type: 'text', content: 'x', copy_time: 5 }],
    ['a time that is no number', { type: 'text', content: 'x', copy_time: '5' }, { type: 'text', content: 'x' }],
    ['a picture that could not be saved', { type: 'image', save_error: 'no room' }, { type: 'image', save_error: 'no room' }],
    ['no object', 'text', {}],
  ])('%s', (_name, payload, expected) => {
    expect(readChange(payload)).toEqual(expect.objectContaining(expected))
    for (const [key, value] of Object.entries(readChange(payload))) if (!(key in expected)) expect(value).toBeUndefined()
  })
})
