import { describe, expect, test } from 'vitest'
import type { SearchFilter } from '@/services/database/records'
import { initialSearchFilter, type ListItem } from '@/pages/list/state/listState'
import { passesFilter, placeRow } from '@/pages/list/state/placement'

// Rows are written as "A" (not on top, copied at 10) or "T1@50" (on top since 50); a trailing
// "!" marks the row handed over as a newer copy of a shown one.
function row(spec: string, copyTime = 10): ListItem {
  const [name, topTime] = spec.split('@')
  const onTop = topTime !== undefined
  return {
    id: name.charCodeAt(0) * 100 + Number(name.slice(1) || 0),
    content: name,
    link_title: null,
    chars: name.length,
    copy_time: copyTime,
    is_topped: onTop ? 1 : 0,
    top_time: onTop ? Number(topTime) : null,
    type: 'text',
    file_path: null,
    tags: [],
  }
}

const names = (list: ListItem[]) => list.map((entry) => entry.content)

/** "A:30": the 30th copy, timed as by a clock that runs backwards; "A~30": copied at 30 before copy orders were kept. */
function ordered(spec: string): ListItem {
  const [name, order] = spec.split(':')
  if (order === undefined) {
    const [oldName, time] = spec.split('~')
    return { ...row(oldName, Number(time)), copy_order: 0 }
  }
  return { ...row(name, 100_000 - Number(order)), copy_order: Number(order) }
}

describe('placing a picked-up row', () => {
  test.each([
    ['an empty list takes the row, more pages or not', [], 'N', true, ['N']],
    ['a new row goes before the first row not on top', ['T1@50', 'A', 'B'], 'N', false, ['T1', 'N', 'A', 'B']],
    ['a row put on top latest goes first', ['T1@50', 'T2@40', 'A'], 'N@60', false, ['N', 'T1', 'T2', 'A']],
    ['a row on top goes before the first older row on top', ['T1@50', 'T2@40', 'A'], 'N@45', false, ['T1', 'N', 'T2', 'A']],
    ['a row on top older than all goes before the first row not on top', ['T1@50', 'T2@40', 'A'], 'N@10', false, ['T1', 'T2', 'N', 'A']],
    ['a shown row copied again moves to the front of the rest', ['T1@50', 'A', 'B', 'C'], 'C', false, ['T1', 'C', 'A', 'B']],
    ['the first row not on top copied again stays', ['T1@50', 'A', 'B'], 'A', true, ['T1', 'A', 'B']],
    ['the oldest row on top copied again keeps its place', ['T1@50', 'T2@40', 'A'], 'T2@40', false, ['T1', 'T2', 'A']],
    ['the newest row on top copied again keeps its place', ['T1@50', 'T2@40', 'A'], 'T1@50', false, ['T1', 'T2', 'A']],
    ['every shown row on top, all loaded: shown at the end', ['T1@50', 'T2@40'], 'N', false, ['T1', 'T2', 'N']],
    ['every shown row on top, more to load: a later page brings it', ['T1@50', 'T2@40'], 'N', true, ['T1', 'T2']],
    ['every shown row on top, a shown one copied again keeps its place', ['T1@50', 'T2@40'], 'T2@40', true, ['T1', 'T2']],
  ])('%s', (_name, shown, incoming, hasMore, expected) => {
    const list = shown.map((spec) => row(spec))
    const placed = placeRow(list, row(incoming, 99), { hasMore })
    expect(names(list)).toEqual(expected)
    expect(placed === undefined).toBe(!expected.includes(incoming.split('@')[0]))
  })

  // By copy order: "A:30" is row A, the 30th copy, made while the clock ran backwards (the later
  // the copy, the earlier its time), so only the order can place it; "A~30" is a row an older
  // version stored at 30 (copy order 0).
  test.each([
    ['a row copied between two shown rows goes between them', ['T1@50:5', 'A:30', 'B:20'], 'N:25', false, ['T1', 'A', 'N', 'B']],
    ['a row copied after every shown row goes before them', ['A:30', 'B:20'], 'N:40', true, ['N', 'A', 'B']],
    ['a row copied before every shown row, all loaded: at the end', ['A:30', 'B:20'], 'N:10', false, ['A', 'B', 'N']],
    ['a row copied before every shown row, more to load: a later page brings it', ['A:30', 'B:20'], 'N:10', true, ['A', 'B']],
    ['a shown row copied again moves by its new place', ['A:30', 'B:20', 'C:10'], 'C:25', true, ['A', 'C', 'B']],
    ['a shown row whose place stays keeps it', ['A:30', 'B:20', 'C:10'], 'B:20', true, ['A', 'B', 'C']],
    ['a row on top still goes among the rows on top', ['T1@50:5', 'A:30'], 'N@60:1', false, ['N', 'T1', 'A']],
    ['a copy goes above the rows an older version stored, whatever their times', ['X~99999', 'Y~20'], 'N:1', true, ['N', 'X', 'Y']],
    ['rows an older version stored go by their times', ['A:3', 'X~50', 'Y~20'], 'Z~30', false, ['A', 'X', 'Z', 'Y']],
  ])('by copy order: %s', (_name, shown, incoming, hasMore, expected) => {
    const list = shown.map(ordered)
    placeRow(list, ordered(incoming), { hasMore, byCopyOrder: true })
    expect(names(list)).toEqual(expected)
  })

  // The list let go of the rows above its first card: those are all newer, or on top.
  test.each([
    ['a row copied after every shown row goes above them, unshown', ['A:30', 'B:20'], 'N:40', ['A', 'B']],
    ['a row copied between two shown rows goes between them', ['A:30', 'B:20'], 'N:25', ['A', 'N', 'B']],
    ['a shown row copied again as the newest leaves the list', ['A:30', 'B:20', 'C:10'], 'C:40', ['A', 'B']],
    ['the first shown row copied again leaves the list', ['A:30', 'B:20'], 'A:40', ['B']],
    ['a row put on top goes above rows not on top', ['A:30', 'B:20'], 'N@60:1', ['A', 'B']],
    ['a row on top older than the shown ones on top goes among them', ['T1@50:5', 'A:30'], 'N@40:1', ['T1', 'N', 'A']],
  ])('rows above let go of: %s', (_name, shown, incoming, expected) => {
    const list = shown.map(ordered)
    const placed = placeRow(list, ordered(incoming), { hasMore: true, hasEarlier: true, byCopyOrder: true })
    expect(names(list)).toEqual(expected)
    expect(placed === undefined).toBe(!expected.includes(incoming.split(/[@:]/)[0]))
  })

  test('a shown row copied again is one entry with the new fields', () => {
    const list = ['T1@50', 'A', 'B'].map((spec) => row(spec))
    list[2].link_title = 'kept'
    const again = { ...row('B', 99), tags: [{ id: 7, name: 'work', color: null, created_at: 1 }] }
    delete (again as Partial<ListItem>).link_title
    placeRow(list, again, { hasMore: true })
    expect(list.filter((entry) => entry.content === 'B')).toEqual([
      expect.objectContaining({ copy_time: 99, link_title: 'kept', tags: [expect.objectContaining({ id: 7 })] }),
    ])
  })
})

// Its text filters are the database's to decide (see listState's picked-up rows under a search).
describe('the filter a new row must pass', () => {
  const text = (content: string | null, fields: Partial<ListItem> = {}): ListItem => ({
    ...row('X'),
    content,
    chars: content === null ? null : content.length,
    ...fields,
  })
  const files = (...paths: string[]) => text(null, { type: 'file', file_path: JSON.stringify(paths) })
  const filter = (fields: Partial<SearchFilter>): SearchFilter => ({ ...initialSearchFilter(), ...fields })

  test.each<[string, ListItem, Partial<SearchFilter>, boolean]>([
    ['no filter admits everything', text('anything'), {}, true],
    ['a selected type admits its rows', text('x', { type: 'code' }), { selectTypes: ['text', 'code'] }, true],
    ['a selected type hides the others', text('x', { type: 'link' }), { selectTypes: ['text', 'code'] }, false],
    ['no selected type admits every type', text('x', { type: 'link' }), { selectTypes: [] }, true],
    ['below the minimum length', text('abc'), { minLength: 5 }, false],
    ['a row without a length counts as 0', files('/a'), { minLength: 1 }, false],
    ['a minimum of 0 is no minimum', text(''), { minLength: 0 }, true],
    ['above the maximum length', text('abcdefghij'), { maxLength: 5 }, false],
    ['a maximum admits file rows', files('/a'), { maxLength: 5 }, true],
    ['copied before the start', text('x', { copy_time: 100 }), { startDate: 200 }, false],
    ['copied after the end', text('x', { copy_time: 300 }), { endDate: 200 }, false],
    ['copied inside the range', text('x', { copy_time: 150 }), { startDate: 100, endDate: 200 }, true],
  ])('%s', (_name, candidate, fields, shown) => {
    expect(passesFilter(candidate, filter(fields))).toBe(shown)
  })
})
