import { describe, expect, test } from 'vitest'
import { readChange, RepeatedReports } from '@/pages/list/clipboardChange'

describe('repeated reports', () => {
  const a = { type: 'text', content: 'abc', copy_time: 1 }
  const b = { type: 'text', content: 'abd', copy_time: 2 }
  // Each step: the change, whether it is taken, and which changes are done with after it.
  test.each<[string, [Record<string, unknown>, boolean, Record<string, unknown>[]?][]]>([
    ['the same text reported twice while the first is in hand', [[a, true], [{ ...a, copy_time: 3 }, false]]],
    ['the same text again once the first is done', [[a, true, [a]], [a, true]]],
    ['A, B, A while all are in hand', [[a, true], [b, true], [a, true]]],
    ['A, B, A once B is done', [[a, true], [b, true, [b]], [a, true]]],
    ['the same text under another type', [[a, true], [{ ...a, type: 'code' }, true]]],
    ['the same file list twice', [[{ type: 'file', file_path: '["/a"]' }, true], [{ type: 'file', file_path: '["/a"]' }, false]]],
    ['a text that reads like a path list', [[{ type: 'file', file_path: '["/a"]' }, true], [{ type: 'file', content: '["/a"]' }, true]]],
  ])('%s', (_name, steps) => {
    const reports = new RepeatedReports()
    const taken: ReturnType<typeof readChange>[] = []
    for (const [payload, expected, done = []] of steps) {
      const change = readChange(payload)
      expect(reports.add(change)).toBe(expected)
      taken.push(change)
      for (const finished of done) reports.delete(taken.find((t) => t.content === finished.content && t.type === finished.type)!)
    }
  })
})



describe('reading a payload', () => {
  test.each([
    ['a text with its time', { type: 'text', content: 'x', copy_time: 5 }, { type: 'text', content: 'x', copy_time: 5 }],
    ['a time that is no number', { type: 'text', content: 'x', copy_time: '5' }, { type: 'text', content: 'x' }],
    ['a picture that could not be saved', { type: 'image', save_error: 'no room' }, { type: 'image', save_error: 'no room' }],
    ['a change the host waits to hear of', { type: 'text', content: 'x', change_id: 7 }, { type: 'text', content: 'x', change_id: 7 }],
    ['a change id that is no count', { type: 'text', content: 'x', change_id: -1 }, { type: 'text', content: 'x' }],
    ['a change that may be stored already', { type: 'text', content: 'x', delivered_before: true }, { type: 'text', content: 'x', delivered_before: true }],
    ['a mark that is no truth value', { type: 'text', content: 'x', delivered_before: 1 }, { type: 'text', content: 'x' }],
    ['no object', 'text', {}],
  ])('%s', (_name, payload, expected) => {
    expect(readChange(payload)).toEqual(expect.objectContaining(expected))
    for (const [key, value] of Object.entries(readChange(payload))) if (!(key in expected)) expect(value).toBeUndefined()
  })
})
