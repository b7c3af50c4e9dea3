import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { freshHistory, insertItem } from '../../support/historyHarness'
import { clearLog } from '../../support/logSpy'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

const NOW = 1_700_000_000_000
const DAY = 86_400_000
// 9999-12-31 23:59:59 and 2^53: times no clock gave a copy.
const YEAR_9999 = 253_402_300_799_000
const TWO_TO_53 = 2 ** 53

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ toFake: ['Date'], now: NOW })
})
afterEach(() => vi.useRealTimers())

describe('copy times far past the clock', () => {
  test('move to just before it in their order, and the rest stay as they were', async () => {
    const { db, history } = await freshHistory()
    const rows = [
      ['yesterday', NOW - DAY],
      ['an hour ahead', NOW + 3_600_000],
      ['a year ahead', NOW + 365 * DAY],
      ['the year 9999', YEAR_9999],
      ['2^53', TWO_TO_53],
    ] as const
    for (const [content, copy_time] of rows) insertItem(db, { content, copy_time })
    expect(await history.settleFutureCopyTimes(NOW)).toBe(3)
    expect(db.prepare('SELECT content, copy_time FROM clipboard_items ORDER BY copy_time DESC').all()).toEqual([
      { content: 'an hour ahead', copy_time: NOW + 3_600_000 },
      { content: '2^53', copy_time: NOW },
      { content: 'the year 9999', copy_time: NOW - 1 },
      { content: 'a year ahead', copy_time: NOW - 2 },
      { content: 'yesterday', copy_time: NOW - DAY },
    ])
    expect(await history.getNewestCopyTime()).toBe(NOW + 3_600_000)
    expect(await history.settleFutureCopyTimes(NOW)).toBe(0)
  })

  test('a repeat never takes a row back in time', async () => {
    const { db, history } = await freshHistory()
    const id = insertItem(db, { type: 'file', file_path: '["/a"]', copy_time: NOW })
    await history.refreshItemTime(id, NOW - 5000)
    expect(db.prepare('SELECT copy_time FROM clipboard_items').get()).toEqual({ copy_time: NOW })
    await history.refreshItemTime(id, NOW + 5000)
    expect(db.prepare('SELECT copy_time FROM clipboard_items').get()).toEqual({ copy_time: NOW + 5000 })
  })
})
