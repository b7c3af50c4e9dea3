import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { bindTag, freshHistory, insertItem, insertTag, itemIds, type TestSettings } from '../support/historyHarness'
import { files, resetDataFolder, serveStores } from '../support/fakeDataFolder'
import { clearLog, messages } from '../support/logSpy'

vi.mock('@/host/log', () => import('../support/logSpy'))
vi.mock('@/host/fs', () => import('../support/nodeFs'))

// A zone with daylight-saving time, so calendar days and 24-hour days differ across a change.
const previousZone = process.env.TZ
process.env.TZ = 'Europe/Berlin'
afterAll(() => {
  if (previousZone === undefined) delete process.env.TZ
  else process.env.TZ = previousZone
})

const HOUR = 3_600_000
const MINUTE = 60_000

let root: string
beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'vellumine-retention-'))
})
afterAll(() => rmSync(root, { recursive: true, force: true }))

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ now: new Date(2024, 3, 5, 12, 0) })
})
afterEach(() => vi.useRealTimers())

async function retention(settings: Partial<TestSettings>) {
  const harness = await freshHistory({ settings })
  const clear = await harness.DataClear.getInstance()
  clearLog()
  return { ...harness, clear }
}

/** A file under the test folder; answers its path. */
function file(relative: string): string {
  const path = join(root, relative)
  mkdirSync(join(path, '..'), { recursive: true })
  writeFileSync(path, 'jpeg')
  return path
}

/**
 * A history of ROWS rows, one a millisecond before now, whose retention reads SETTINGS as they
 * stand in settings.json, through the settings module's own reader.
 */
async function historyReadingSettings(settings: Record<string, unknown>, rows: number) {
  const harness = await freshHistory()
  resetDataFolder()
  serveStores(harness.transport)
  files.set('settings.json', JSON.stringify(settings))
  ;(await import('@/services/retentionSettings')).useRetentionSettings(
    (await import('@/services/settings/retentionReader')).retentionSettingsReader,
  )
  const now = Date.now()
  harness.db
    .prepare(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
       INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'row ' || i, 5, $now - i, 'text' FROM n`,
    )
    .run({ now, rows })
  return { harness, now }
}

describe('age rule', () => {
  test('the zone really has daylight-saving time', () => {
    expect([new Date(2024, 0, 1).getTimezoneOffset(), new Date(2024, 6, 1).getTimezoneOffset()]).toEqual([-60, -120])
  })

  // 30 calendar days before now, at the same local clock time. Across the change this is one hour
  // more (spring) or less (autumn) than 30 × 24 h; the rows at half past show which rule holds.
  const CASES: [string, Date, [string, Date, boolean][]][] = [
    [
      'back across the spring change',
      new Date(2024, 3, 5, 12, 0),
      [
        ['a minute before the cut-off', new Date(2024, 2, 6, 11, 59), false],
        ['inside 30 × 24 h but before the cut-off', new Date(2024, 2, 6, 11, 30), false],
        ['at the cut-off', new Date(2024, 2, 6, 12, 0), true],
        ['29 days ago', new Date(2024, 2, 7, 12, 0), true],
      ],
    ],
    [
      'back across the autumn change',
      new Date(2024, 10, 10, 12, 0),
      [
        ['a minute before the cut-off', new Date(2024, 9, 11, 11, 59), false],
        ['beyond 30 × 24 h but after the cut-off', new Date(2024, 9, 11, 12, 30), true],
        ['a minute after the cut-off', new Date(2024, 9, 11, 12, 1), true],
      ],
    ],
  ]

  test.each(CASES)('%s', async (_name, now, rows) => {
    vi.setSystemTime(now)
    const { db, clear } = await retention({ dataRetentionDays: 30 })
    const ids = rows.map(([, time]) => insertItem(db, { content: 'x', copy_time: time.getTime() }))
    await clear.dataClear()
    const kept = new Set(itemIds(db))
    expect(rows.map(([label], i) => [label, kept.has(ids[i])])).toEqual(rows.map(([label, , stays]) => [label, stays]))
  })

  test('rows on top and tagged rows expire like any other; a copy again keeps a row', async () => {
    const { db, clear } = await retention({ dataRetentionDays: 30 })
    const old = Date.now() - 31 * 24 * HOUR
    const topped = insertItem(db, { content: 'topped', copy_time: old, top_time: old })
    const tagged = insertItem(db, { content: 'tagged', copy_time: old })
    bindTag(db, tagged, insertTag(db, 'a'))
    const recopied = insertItem(db, { content: 'again', copy_time: old })
    db.prepare('UPDATE clipboard_items SET copy_time = ? WHERE id = ?').run(Date.now(), recopied)
    await clear.dataClear()
    expect(itemIds(db)).toEqual([recopied])
    expect(itemIds(db)).not.toContain(topped)
  })
})

describe('count rule', () => {
  // Rows by copy time, as older versions stored them (copy order 0), or as [copy time, copy order].
  const CASES: [string, number, (number | [number, number])[], number[]][] = [
    ['one row too many: the oldest goes', 3, [1, 2, 3, 4], [2, 3, 4]],
    ['rows sharing the pivot time all stay', 3, [1, 1, 1, 2], [1, 1, 1, 2]],
    ['rows before a shared pivot go', 2, [1, 2, 2, 3], [2, 2, 3]],
    ['fewer rows than the limit', 5, [1, 2, 3], [1, 2, 3]],
    ['no limit', 0, [1, 2, 3], [1, 2, 3]],
    ['copies go by the order they were made in, whatever the clock said', 2, [[5, 1], [4, 2], [3, 3]], [3, 4]],
    ['rows of older versions go before every copy made since', 2, [9999, [1, 1], [2, 2]], [1, 2]],
  ]

  test.each(CASES)('%s', async (_name, maxHistoryItems, rows, kept) => {
    const { db, clear } = await retention({ maxHistoryItems })
    for (const row of rows) {
      const [copy_time, copy_order] = typeof row === 'number' ? [row, 0] : row
      insertItem(db, { content: 'x', copy_time, copy_order })
    }
    await clear.dataClear()
    const left = db.prepare('SELECT copy_time FROM clipboard_items ORDER BY copy_time').all() as { copy_time: number }[]
    expect(left.map((row) => row.copy_time)).toEqual(kept)
  })

  test.each([
    ['the count rule', { maxHistoryItems: 100 }, 0, 100],
    ['the age rule', { dataRetentionDays: 30 }, -31 * 24 * HOUR, 0],
  ])('%s cuts thousands of rows in steps: the pass answers after one, a copy meanwhile is stored, the rest follows', async (_name, settings, age, kept) => {
    const { db, clear, history, transport } = await retention(settings)
    db.prepare(
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2300)
       INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'row ' || i, 5, $start + i, 'text' FROM n`,
    ).run({ start: Date.now() + age - 10_000 })
    const removed: number[] = []
    ;(await import('@/services/database/removedRows')).onRowsRemoved((ids) => removed.push(...ids))
    const count = () => (db.prepare('SELECT COUNT(*) AS n FROM clipboard_items').get() as { n: number }).n
    // The steps after the first wait until the count is looked at: the database answers at once here.
    let release!: () => void
    const looked = new Promise<void>((resolve) => (release = resolve))
    const select = transport.handler('plugin:sql|select')
    let deletes = 0
    transport.on('plugin:sql|select', async (args) => {
      if (String(args.query).startsWith('DELETE') && deletes++ > 0) await looked
      return select(args)
    })
    await clear.dataClear()
    expect(count()).toBe(2300 - 100)
    release()
    const copy = await history.saveClipboardItem('copied during the cut', 'text', null, Date.now())
    await clear.cutDone()
    const left = (db.prepare('SELECT id FROM clipboard_items ORDER BY copy_time DESC').all() as { id: number }[]).map((row) => row.id)
    expect(left[0]).toBe(copy)
    expect(left).toHaveLength(kept + (kept === 0 ? 1 : 0))
    expect(new Set(removed).size).toBe(2301 - left.length)
    expect(messages('info').filter((line) => line.startsWith('清理历史数据完成'))).toHaveLength(1)
  })

  test('rows on top count toward the limit and go like the others', async () => {
    const { db, clear } = await retention({ maxHistoryItems: 1 })
    insertItem(db, { content: 'topped', copy_time: 1, top_time: 5 })
    const newest = insertItem(db, { content: 'newest', copy_time: 2 })
    await clear.dataClear()
    expect(itemIds(db)).toEqual([newest])
  })
})

describe('image files', () => {
  test('only saved images inside the image folder are deleted; every expired row goes', async () => {
    const images = join(root, 'spring', 'images')
    const saved = file('spring/images/Vellumine_2024-02-01_09-15-00-001.jpg')
    const users = file('spring/Documents/holiday.jpg')
    // A picture of the user's own in a folder chosen as the image folder.
    const usersInside = file('spring/images/Vellumine_holiday.jpg')
    const climbing = `${images}/../Documents/holiday.jpg`
    mkdirSync(images, { recursive: true })
    symlinkSync(join(root, 'spring', 'Documents'), join(images, 'link'))
    const linked = `${images}/link/holiday.jpg`
    const recent = file('spring/images/Vellumine_2024-04-05_11-59-00-002.jpg')

    const { db, clear } = await retention({ dataRetentionDays: 30, imageFolder: images })
    const old = Date.now() - 40 * 24 * HOUR
    for (const path of [saved, users, climbing, linked, usersInside]) insertItem(db, { type: 'image', file_path: path, copy_time: old })
    const kept = insertItem(db, { type: 'image', file_path: recent, copy_time: Date.now() })
    await clear.dataClear()

    expect([saved, users, usersInside, recent].map(existsSync)).toEqual([false, true, true, true])
    expect(itemIds(db)).toEqual([kept])
    expect(messages('info')).toContain(`[文件系统] 删除文件成功,filePath:${saved}`)
  })

  test('the count rule deletes saved images too; a file already gone is logged and the pass goes on', async () => {
    const images = join(root, 'count', 'images')
    const saved = file('count/images/Vellumine_2024-02-01_09-15-00-001.jpg')
    const gone = join(images, 'Vellumine_2024-01-01_08-00-00-000-1.jpg')
    const { db, clear } = await retention({ maxHistoryItems: 1, imageFolder: images })
    insertItem(db, { type: 'image', file_path: gone, copy_time: 1 })
    insertItem(db, { type: 'image', file_path: saved, copy_time: 2 })
    const newest = insertItem(db, { content: 'newest', copy_time: 3 })
    await clear.dataClear()
    expect(existsSync(saved)).toBe(false)
    expect(itemIds(db)).toEqual([newest])
    expect(messages('error')).toEqual([expect.stringMatching(new RegExp(`^\\[文件系统\\] 删除文件失败,filePath:${gone},err:.*ENOENT`))])
  })

  // Two rows name one picture when its path was stored twice (a copy of its file, an edit): the
  // picture goes only with the last of them, as deleting a card and clearing have it.
  test.each([
    ['the age rule cuts one of them', { dataRetentionDays: 30 }, false],
    ['the count rule cuts one of them', { maxHistoryItems: 2 }, false],
    ['the age rule cuts both', { dataRetentionDays: 30 }, true],
  ])('a picture two rows name: %s', async (_name, limits, bothDue) => {
    const images = join(root, 'shared', 'images')
    const shared = file('shared/images/Vellumine_2024-02-01_09-15-00-001.jpg')
    const { db, clear } = await retention({ ...limits, imageFolder: images })
    const old = Date.now() - 40 * 24 * HOUR
    const cut = insertItem(db, { type: 'image', file_path: shared, copy_time: old })
    const other = insertItem(db, { type: 'image', file_path: shared, copy_time: bothDue ? old + 1 : Date.now() })
    insertItem(db, { content: 'newest', copy_time: Date.now() + 1 })
    await clear.dataClear()
    expect(itemIds(db)).not.toContain(cut)
    expect(itemIds(db).includes(other)).toBe(!bothDue)
    expect(existsSync(shared)).toBe(!bothDue)
  })

  test('after the image folder changed, images left in the old folder stay', async () => {
    const old = file('moved/old-images/Vellumine_2024-02-01_09-15-00-001.jpg')
    const { db, clear, settings } = await retention({ maxHistoryItems: 1, imageFolder: join(root, 'moved', 'old-images') })
    insertItem(db, { type: 'image', file_path: old, copy_time: 1 })
    insertItem(db, { content: 'newest', copy_time: 2 })
    settings.imageFolder = join(root, 'moved', 'new-images')
    await clear.dataClear()
    expect(existsSync(old)).toBe(true)
    expect(itemIds(db)).toHaveLength(1)
  })
})

describe('DataClear', () => {
  test('the summary line, only when something was deleted', async () => {
    const { db, clear } = await retention({ dataRetentionDays: 30, maxHistoryItems: 2 })
    await clear.dataClear()
    expect(messages()).toEqual([])
    const old = Date.now() - 31 * 24 * HOUR
    for (const copy_time of [old, 1000, 2000, 3000, 4000].map((t, i) => (i === 0 ? t : Date.now() - t))) {
      insertItem(db, { content: 'x', copy_time })
    }
    await clear.dataClear()
    expect(messages('info')).toEqual([
      '[数据库进程] 清理过期剪贴板条目',
      '清理历史数据完成，成功删除1条超过保留时长的数据，删除2条超过保留条数限制的数据，保留时长：30天，保留条数：2条',
    ])
  })

  test('with both limits 0 nothing is deleted and no timer runs', async () => {
    const { db, clear } = await retention({ dataRetentionDays: 0, maxHistoryItems: 0 })
    insertItem(db, { content: 'ancient', copy_time: 1 })
    clear.startDataClear()
    expect(clear.dataClearInterval).toBeUndefined()
    await vi.advanceTimersByTimeAsync(5 * HOUR)
    await clear.dataClear()
    expect(itemIds(db)).toHaveLength(1)
    expect(messages()).toEqual([])
  })

  test('the hourly timer runs passes until stopped; starting twice keeps one timer', async () => {
    const { db, clear } = await retention({ dataRetentionDays: 1 })
    const select = vi.spyOn(db, 'prepare')
    clear.startDataClear()
    clear.startDataClear()
    expect(messages('info')).toEqual(['初始化自动清理数据任务'])

    const soon = insertItem(db, { content: 'expires in 30 minutes', copy_time: Date.now() - 24 * HOUR + 30 * MINUTE })
    const later = insertItem(db, { content: 'expires in 90 minutes', copy_time: Date.now() - 24 * HOUR + 90 * MINUTE })
    await vi.advanceTimersByTimeAsync(HOUR - 1)
    expect(itemIds(db)).toEqual([soon, later])
    await vi.advanceTimersByTimeAsync(1)
    expect(itemIds(db)).toEqual([later])
    await vi.advanceTimersByTimeAsync(HOUR)
    expect(itemIds(db)).toEqual([])

    clear.stopDataClear()
    clear.stopDataClear()
    expect(messages('info').filter((m) => m === '停止自动清理数据任务')).toHaveLength(1)
    select.mockClear()
    await vi.advanceTimersByTimeAsync(3 * HOUR)
    expect(select).not.toHaveBeenCalled()
  })

  test('the limits are read once; new ones apply at the next pass, not at once', async () => {
    const { db, clear, settings } = await retention({ maxHistoryItems: 5 })
    settings.maxHistoryItems = 1
    for (const copy_time of [1, 2, 3]) insertItem(db, { content: 'x', copy_time })
    await clear.dataClear()
    expect(itemIds(db)).toHaveLength(3)
    clear.setMaxHistoryItems(2)
    expect(itemIds(db)).toHaveLength(3)
    await clear.dataClear()
    expect(itemIds(db)).toHaveLength(2)
    clear.setDataRetentionDays(7)
    expect(clear.dataRetentionDays).toBe(7)
  })

  test('limits beyond the bounds in settings.json run the pass with the bounds', async () => {
    // Written by hand or by another program; the settings window would never store these.
    const { harness, now } = await historyReadingSettings({ maxHistoryItems: 1.2e29, dataRetentionDays: 1e6 }, 10001)
    insertItem(harness.db, { content: 'a year and a day old', copy_time: now - 366 * 24 * HOUR })

    const clear = await harness.DataClear.getInstance()
    expect([clear.maxHistoryItems, clear.dataRetentionDays]).toEqual([10000, 365])
    clearLog()
    await clear.dataClear()
    expect(messages('error')).toEqual([])
    expect(harness.db.prepare('SELECT COUNT(*) AS n, MIN(copy_time) AS oldest FROM clipboard_items').get()).toEqual({
      n: 10000,
      oldest: now - 10000,
    })
  })

  // A stored `true` once kept one row and deleted the rest with their images, "lots" meant no limit:
  // each reads as the default 2,000. A number written as text is that number.
  test.each<[string, number, unknown]>([
    ['true', 2000, true],
    ['the text "lots"', 2000, 'lots'],
    ['an object', 2000, { rows: 10 }],
    ['the text "3"', 3, '3'],
    ['the text "2.5"', 3, '2.5'],
  ])('maxHistoryItems stored as %s keeps %i rows', async (_name, kept, stored) => {
    const { harness, now } = await historyReadingSettings({ maxHistoryItems: stored, dataRetentionDays: 0 }, 2005)
    const clear = await harness.DataClear.getInstance()
    expect(clear.maxHistoryItems).toBe(kept)
    clearLog()
    await clear.dataClear()
    await clear.cutDone()
    expect(messages('error')).toEqual([])
    expect(harness.db.prepare('SELECT COUNT(*) AS n, MIN(copy_time) AS oldest FROM clipboard_items').get()).toEqual({
      n: kept,
      oldest: now - kept,
    })
  })

  test('a failed pass is logged and does not throw', async () => {
    const { clear, transport } = await retention({ maxHistoryItems: 1 })
    transport.on('plugin:sql|select', () => {
      throw 'database is locked'
    })
    await expect(clear.dataClear()).resolves.toBeUndefined()
    expect(messages('error')).toEqual(['数据清理异常:database is locked'])
  })

  test('getInstance: callers meanwhile share the reading; a failed reading reaches them', async () => {
    const { DataClear } = await freshHistory({ open: false })
    const [a, b] = await Promise.all([DataClear.getInstance(), DataClear.getInstance()])
    expect(a).toBe(b)

    const fresh = await freshHistory({ open: false })
    ;(await import('@/services/retentionSettings')).useRetentionSettings({
      getDataRetentionDays: async () => {
        throw new Error('store unreadable')
      },
      getMaxHistoryItems: async () => 0,
      getImageFolder: async () => '/x',
    })
    const waiting = [fresh.DataClear.getInstance(), fresh.DataClear.getInstance()]
    for (const call of waiting) await expect(call).rejects.toThrow('store unreadable')
  })
})
