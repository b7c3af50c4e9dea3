import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import type { PickedItem } from '@/pages/list/clipboardPipeline'
import { freshHistory, insertItem, insertTag, bindTag, type SqliteDatabase } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { eventually } from '../../support/eventually'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

const T0 = 1_700_000_000_000

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ toFake: ['Date'], now: T0 })
})
afterEach(() => vi.useRealTimers())

/** A pipeline over a fresh database; pages' titles answer from TITLES ("NotFound" when absent). */
async function pipelineOver(options: Parameters<typeof freshHistory>[0] = {}, titles: Record<string, string> = {}) {
  const harness = await freshHistory(options)
  harness.transport.on('fetch_page_title', (args) => titles[String(args.url)] ?? 'NotFound')
  harness.transport.on('deliver_clipboard_changes', () => 0)
  const { createClipboardPipeline, listenClipboardChange } = await import('@/pages/list/clipboardPipeline')
  const handed: PickedItem[] = []
  const pipeline = createClipboardPipeline((item) => handed.push(item))
  return { ...harness, pipeline, handed, listenClipboardChange }
}

const rows = (db: SqliteDatabase) =>
  db.prepare('SELECT id, content, type, file_path, link_title, copy_time FROM clipboard_items ORDER BY id').all() as {
    id: number
    content: string | null
    type: string
    file_path: string | null
    link_title: string | null
    copy_time: number
  }[]

const text = (content: string, copy_time?: number) => ({ type: 'text', content, copy_time })
const files = (...paths: string[]) => ({ type: 'file', file_path: JSON.stringify(paths) })

const titleFetches = (transport: { calls: { cmd: string }[] }) => transport.calls.filter((call) => call.cmd === 'fetch_page_title')

describe('each kind of change', () => {
  test.each([
    ['plain text', text('Hello world'), { type: 'text', content: 'Hello world', file_path: null, link_title: null }],
    ['code by a keyword in a word', text('See you before noon'), { type: 'code', content: 'See you before noon' }],
    ['code by a symbol', text('a = b'), { type: 'code', content: 'a = b' }],
    ['a link with its title', text('https://example.org/a'), { type: 'link', content: 'https://example.org/a', link_title: 'Example' }],
    ['a link whose page has an empty title', text('https://empty.example'), { type: 'link', link_title: '' }],
    ['a link whose page has no title', text('http://untitled.example'), { type: 'link', link_title: null }],
    ['a link text with a leading blank is no link', text(' https://example.org/a'), { type: 'code', content: ' https://example.org/a' }],
    ['one file', files('/home/u/a.txt'), { type: 'file', content: null, file_path: '["/home/u/a.txt"]' }],
    ['several files', files('/home/u/a.png', '/home/u/b.png'), { type: 'file', file_path: '["/home/u/a.png","/home/u/b.png"]' }],
    ['one picture file becomes an image row under its plain path', files('/home/u/Shot.PNG'), { type: 'image', content: null, file_path: '/home/u/Shot.PNG' }],
    ['a saved clipboard image', { type: 'image', file_path: '/data/images/Vellumine_1.jpg' }, { type: 'image', file_path: '/data/images/Vellumine_1.jpg' }],
  ])('%s', async (_name, change, expected) => {
    const { db, transport, pipeline, handed } = await pipelineOver({}, { 'https://example.org/a': 'Example', 'https://empty.example': '' })
    await pipeline.handle(change)
    const stored = rows(db)
    expect(stored).toEqual([expect.objectContaining({ ...expected, copy_time: T0 })])
    expect(handed).toEqual([expect.objectContaining({ id: stored[0].id, ...expected, tags: [] })])
    expect(titleFetches(transport)).toHaveLength(expected.type === 'link' ? 1 : 0)
    expect(messages('info')).toEqual(expect.arrayContaining(['剪贴板内容保存完成', '剪贴板内容保存完成，更新复制状态']))
    expect(messages('error')).toEqual([])
  })

  test('the handed row carries its tags', async () => {
    const { db, pipeline, handed } = await pipelineOver()
    const id = insertItem(db, { content: 'tagged', copy_time: T0 - 5000 })
    bindTag(db, id, insertTag(db, 'work'))
    await pipeline.handle(text('tagged'))
    expect(handed).toEqual([expect.objectContaining({ id, copy_time: T0, tags: [expect.objectContaining({ name: 'work' })] })])
  })

  test('an insert trims the history to the count limit', async () => {
    const { db, pipeline } = await pipelineOver({ settings: { maxHistoryItems: 2 } })
    for (const [i, content] of ['one', 'two', 'three'].entries()) {
      vi.setSystemTime(T0 + i * 1000)
      await pipeline.handle(text(content))
    }
    expect(rows(db).map((row) => row.content)).toEqual(['two', 'three'])
  })
})

describe('repeats refresh the copy time only', () => {
  test.each([
    ['a text, keeping the type it was first given', text('x = 1'), text('x = 1'), 'code', '[数据库进程] 有查询到相同文本内容的记录，覆盖复制时间'],
    ['a link, without fetching its title again', text('https://example.org/a'), text('https://example.org/a'), 'link', '[数据库进程] 有查询到相同文本内容的记录，覆盖复制时间'],
    ['a picture file', files('/home/u/Shot.PNG'), files('/home/u/Shot.PNG'), 'image', '[数据库进程] 有查询到相同图片内容的记录，覆盖复制时间'],
    ['a file list', files('/a', '/b'), files('/a', '/b'), 'file', '[数据库进程] 有查询到相同文件内容的记录，覆盖复制时间'],
    ['a saved image', { type: 'image', file_path: '/img/1.jpg' }, { type: 'image', file_path: '/img/1.jpg' }, 'image', '[数据库进程] 有查询到相同文件内容的记录，覆盖复制时间'],
  ])('%s', async (_name, first, again, type, line) => {
    const { db, transport, pipeline, handed } = await pipelineOver({}, { 'https://example.org/a': 'Example' })
    await pipeline.handle(first)
    vi.setSystemTime(T0 + 60_000)
    await pipeline.handle(again)
    const stored = rows(db)
    expect(stored).toEqual([expect.objectContaining({ type, copy_time: T0 + 60_000 })])
    expect(handed.map((item) => [item.id, item.copy_time])).toEqual([
      [stored[0].id, T0],
      [stored[0].id, T0 + 60_000],
    ])
    expect(messages('info')).toContain(line)
    expect(titleFetches(transport)).toHaveLength(type === 'link' ? 1 : 0)
  })

  test('a long text reaches the database in one call, new or repeated, and its row comes back as its head', async () => {
    const { db, transport, pipeline, handed } = await pipelineOver()
    const long = 'x = 1\n'.repeat(20_000)
    await pipeline.handle(text(long))
    vi.setSystemTime(T0 + 1000)
    await pipeline.handle(text(long))
    expect(transport.calls.filter((call) => (call.args.values as unknown[] | undefined)?.includes(long))).toHaveLength(2)
    expect(rows(db)).toEqual([expect.objectContaining({ content: long, type: 'code', copy_time: T0 + 1000 })])
    expect(handed.map((item) => [item.content?.length, item.content_cut])).toEqual([
      [64 * 1024, 1],
      [64 * 1024, 1],
    ])
  })

  test('a text repeats a row of any type with the same content', async () => {
    const { db, pipeline } = await pipelineOver()
    insertItem(db, { content: 'https://example.org', type: 'text', copy_time: T0 - 1 })
    await pipeline.handle(text('https://example.org'))
    expect(rows(db)).toEqual([expect.objectContaining({ type: 'text', copy_time: T0 })])
  })

  test('the same files in another order are another row', async () => {
    const { db, pipeline } = await pipelineOver()
    await pipeline.handle(files('/a', '/b'))
    await pipeline.handle(files('/b', '/a'))
    expect(rows(db).map((row) => row.file_path)).toEqual(['["/a","/b"]', '["/b","/a"]'])
  })
})

describe('changes that store nothing', () => {
  test.each([
    ['an empty text', text('')],
    ['a text change without content', { type: 'text' }],
    ['an image change without a path', { type: 'image', file_path: '' }],
    ['an unknown type', { type: 'html', content: '<b>x</b>' }],
    ['a payload that is no object', null],
  ])('%s still hands on the newest row', async (_name, change) => {
    const { db, pipeline, handed } = await pipelineOver()
    const id = insertItem(db, { content: 'earlier', copy_time: T0 - 1000 })
    await pipeline.handle(change)
    expect(rows(db).map((row) => row.id)).toEqual([id])
    expect(handed).toEqual([expect.objectContaining({ id, content: 'earlier', copy_time: T0 - 1000 })])
  })

  test('with an empty history nothing is handed on, and the change still completes', async () => {
    const { db, pipeline, handed } = await pipelineOver()
    await pipeline.handle(text(''))
    expect(rows(db)).toEqual([])
    expect(handed).toEqual([])
    expect(messages('info')).toContain('剪贴板内容保存完成，更新复制状态')
  })
})

describe('failures', () => {
  test('a link whose title fetch fails is stored without a title', async () => {
    const { db, transport, pipeline, handed } = await pipelineOver()
    transport.on('fetch_page_title', () => {
      throw 'error sending request'
    })
    await pipeline.handle(text('https://offline.example'))
    expect(rows(db)).toEqual([expect.objectContaining({ type: 'link', content: 'https://offline.example', link_title: null })])
    expect(handed).toHaveLength(1)
    expect(messages('error')).toEqual([])
  })

  test.each([
    ['not JSON', '/home/u/secret-plan.txt'],
    ['JSON that is no list', '{"path":"/home/u/secret-plan.txt"}'],
    ['a list of something other than paths', '[1]'],
  ])('a file list that is %s is refused without quoting it, and the same change is not taken for a repeat', async (_name, filePath) => {
    const { db, pipeline, handed } = await pipelineOver()
    const change = { type: 'file', file_path: filePath }
    await pipeline.handle(change)
    await pipeline.handle(change)
    expect(rows(db)).toEqual([])
    expect(handed).toEqual([])
    const refused = `处理剪贴板事件失败:文件列表不是有效的JSON数组：type file, ${filePath.length} chars`
    expect(messages('error')).toEqual([refused, refused])
    expect(messages().join('\n')).not.toContain('secret-plan')
  })

  test('a database error fails that change only', async () => {
    const { db, transport, pipeline, handed } = await pipelineOver()
    transport.on('plugin:sql|select', () => {
      throw 'disk I/O error'
    })
    await pipeline.handle(text('lost for now'))
    // The check and the insert are one statement list: its failure is the insert's.
    expect(messages('error')).toEqual(['[数据库进程] 剪贴板内容添加失败disk I/O error', '处理剪贴板事件失败:disk I/O error：type text, 12 chars'])
    expect(handed).toEqual([])

    const { sqlHandlers } = await import('../../support/sqliteTransport')
    transport.on('plugin:sql|select', sqlHandlers(db).select)
    await pipeline.handle(text('lost for now'))
    expect(rows(db)).toEqual([expect.objectContaining({ content: 'lost for now' })])
    expect(handed).toHaveLength(1)
  })
})

describe('changes in flight together', () => {
  test('a link is a row at once, its title written into the row and told when it comes, and later copies wait for nothing', async () => {
    const { db, transport } = await pipelineOver()
    let releaseTitle: ((title: string) => void) | undefined
    transport.on('fetch_page_title', () => new Promise<string>((resolve) => (releaseTitle = resolve)))
    const { createClipboardPipeline } = await import('@/pages/list/clipboardPipeline')
    const handed: PickedItem[] = []
    const titles: [number, string][] = []
    const pipeline = createClipboardPipeline((item) => handed.push(item), undefined, (id, title) => titles.push([id, title]))

    await pipeline.handle(text('https://slow.example', T0))
    expect(rows(db)).toEqual([expect.objectContaining({ content: 'https://slow.example', type: 'link', link_title: null, copy_time: T0 })])
    expect(handed).toEqual([expect.objectContaining({ content: 'https://slow.example', link_title: null })])
    await pipeline.handle(text('copied later', T0 + 1000))
    expect(handed.map((item) => item.content)).toEqual(['https://slow.example', 'copied later'])

    await eventually(() => expect(releaseTitle).toBeDefined())
    releaseTitle!('Slow Page')
    const linkId = handed[0].id
    await eventually(() => expect(titles).toEqual([[linkId, 'Slow Page']]))
    expect(rows(db)).toEqual([
      expect.objectContaining({ content: 'https://slow.example', link_title: 'Slow Page', copy_time: T0 }),
      expect.objectContaining({ content: 'copied later', copy_time: T0 + 1000 }),
    ])
  })

  test('A, B, A: the second A is a new copy of A, its row refreshed to the newest', async () => {
    const { db, pipeline, handed } = await pipelineOver()
    const a = 'x'.repeat(300_000)
    // All three in hand at once, as a large text still being stored when the next copies come.
    await Promise.all([pipeline.handle(text(a, T0)), pipeline.handle(text('B', T0 + 300)), pipeline.handle(text(a, T0 + 600))])
    expect(rows(db).map((row) => [row.content?.length, row.copy_time])).toEqual([
      [a.length, T0 + 600],
      [1, T0 + 300],
    ])
    expect(messages('info').filter((line) => line.startsWith('触发重复复制'))).toEqual([])
    expect(handed).toHaveLength(3)
  })

  test('texts go to the database one at a time, each after the one before has answered', async () => {
    const { db, transport, pipeline } = await pipelineOver()
    const { sqlHandlers } = await import('../../support/sqliteTransport')
    const select = sqlHandlers(db).select
    const turn = () => new Promise((resolve) => setTimeout(resolve, 0))
    let inFlight = 0
    let mostInFlight = 0
    transport.on('plugin:sql|select', async (args) => {
      if (!String(args.query).startsWith('UPDATE clipboard_items SET copy_time')) return select(args)
      mostInFlight = Math.max(mostInFlight, ++inFlight)
      // Long enough for every other change to reach the database, were it let through.
      for (let i = 0; i < 20; i++) await turn()
      inFlight--
      return select(args)
    })
    const big = (n: number) => `${n} `.padEnd(200_000, 'x')
    await Promise.all([1, 2, 3].map((n) => pipeline.handle(text(big(n), T0 + n))))
    expect(mostInFlight).toBe(1)
    expect(rows(db).map((row) => [row.content?.slice(0, 2), row.copy_time])).toEqual([
      ['1 ', T0 + 1],
      ['2 ', T0 + 2],
      ['3 ', T0 + 3],
    ])
  })

  test('A, B, A of a file list while the database is slow: one row of each, A refreshed to the newest', async () => {
    const { db, transport, pipeline } = await pipelineOver()
    const { sqlHandlers } = await import('../../support/sqliteTransport')
    const sql = sqlHandlers(db)
    const turn = () => new Promise((resolve) => setTimeout(resolve, 0))
    // Every statement waits long enough for the other changes to reach the database, were they let through.
    const slow = (handler: (args: Record<string, unknown>) => unknown) => async (args: Record<string, unknown>) => {
      for (let i = 0; i < 20; i++) await turn()
      return handler(args)
    }
    transport.on('plugin:sql|select', slow(sql.select)).on('plugin:sql|execute', slow(sql.execute))
    for (const [a, b] of [
      [files('/a', '/b'), files('/c')],
      [files('/home/u/Shot.png'), { type: 'image', file_path: '/data/images/Vellumine_2.jpg' }],
    ]) {
      db.exec('DELETE FROM clipboard_items')
      await Promise.all([pipeline.handle({ ...a, copy_time: T0 }), pipeline.handle({ ...b, copy_time: T0 + 300 }), pipeline.handle({ ...a, copy_time: T0 + 600 })])
      expect(rows(db).map((row) => row.copy_time)).toEqual([T0 + 600, T0 + 300])
    }
  })

  test('a repeat goes to the top with its own time, unless it may be stored already and is no newer', async () => {
    const { db, pipeline } = await pipelineOver()
    const newestFirst = () =>
      (db.prepare('SELECT content, file_path, copy_time FROM clipboard_items ORDER BY copy_order DESC').all() as Record<string, unknown>[]).map(
        (row) => `${row.content ?? row.file_path}@${Number(row.copy_time) - T0}`,
      )
    const cases = [
      // A start delivers a change whose answer the last run did not hear, after a later copy of it.
      { name: 'the first A again, after B and A', again: { copy_time: T0, delivered_before: true }, order: ['A@2', 'B@1'] },
      // Delivered again with a time past the row's: that copy was never stored.
      { name: 'an A kept unstored', again: { copy_time: T0 + 5, delivered_before: true }, order: ['A@5', 'B@1'] },
      // A new copy of A made after the clock went back an hour: its own time, on top.
      { name: 'a new copy of A with the clock set back', again: { copy_time: T0 - 3_600_000 }, order: ['A@-3600000', 'B@1'] },
    ]
    for (const change of [text('A'), files('/a')]) {
      const a = 'content' in change ? change.content : change.file_path
      for (const c of cases) {
        db.exec('DELETE FROM clipboard_items')
        await pipeline.handle({ ...change, copy_time: T0 })
        await pipeline.handle({ ...text('B'), copy_time: T0 + 1 })
        await pipeline.handle({ ...change, copy_time: T0 + 2 })
        await pipeline.handle({ ...change, ...c.again })
        expect(newestFirst(), c.name).toEqual(c.order.map((entry) => entry.replace('A', a)))
      }
    }
  })

  test('copies listed in the order they were made and kept at the times they were read, whatever the clock did', async () => {
    const { db, history, pipeline, handed } = await pipelineOver()
    insertItem(db, { content: 'stored in the year 9999', copy_time: 253_402_300_799_000 })
    const HOUR = 3_600_000
    const DAY = 24 * HOUR
    // The clock as each copy was read: right, a year ahead, set right, set back three days, an hour
    // back from there, then right again.
    const copies = [
      ['before', T0],
      ['a year ahead', T0 + 365 * DAY],
      ['set right', T0 + 1000],
      ['three days back', T0 + 2000 - 3 * DAY],
      ['an hour further back', T0 + 3000 - 3 * DAY - HOUR],
      ['right again', T0 + 4000],
    ] as const
    for (const [content, time] of copies) {
      vi.setSystemTime(time)
      await pipeline.handle(text(content, time))
    }
    const stored = db.prepare('SELECT content, copy_time FROM clipboard_items ORDER BY copy_order DESC, copy_time DESC').all()
    expect(stored).toEqual([
      ...copies.map(([content, copy_time]) => ({ content, copy_time })).reverse(),
      { content: 'stored in the year 9999', copy_time: 253_402_300_799_000 },
    ])
    expect(handed.map((item) => item.content)).toEqual(copies.map(([content]) => content))
    const page = await history.searchItems({ pageSize: 3 })
    expect(page.items.map((item) => item.content)).toEqual(['right again', 'an hour further back', 'three days back'])
  })

  test('a change reported twice at once is stored once, and the log holds no copied text', async () => {
    const { db, pipeline, handed } = await pipelineOver()
    const change = text('my password is hunter2')
    await Promise.all([pipeline.handle(change), pipeline.handle(change)])
    expect(rows(db)).toHaveLength(1)
    expect(handed).toHaveLength(1)
    expect(messages('info').filter((line) => line.startsWith('触发重复复制，忽略本次内容：'))).toEqual([
      '触发重复复制，忽略本次内容：type text, 22 chars',
    ])
    expect(messages().join('\n')).not.toContain('hunter2')

    // Once the first is done, copying it again is an ordinary repeat.
    vi.setSystemTime(T0 + 1000)
    await pipeline.handle(change)
    expect(rows(db)).toEqual([expect.objectContaining({ copy_time: T0 + 1000 })])
    expect(handed).toHaveLength(2)
  })

  test('changes stored before any is read back each hand on their own row', async () => {
    const { db, pipeline, handed } = await pipelineOver()
    insertItem(db, { content: 'seen before', copy_time: T0 - 1000 })
    // The last one refreshes an older row while newer rows are already stored.
    await Promise.all([pipeline.handle(text('first')), pipeline.handle(files('/home/u/a.txt')), pipeline.handle(text('seen before'))])
    const stored = rows(db)
    expect(stored.map((row) => row.type).sort()).toEqual(['file', 'text', 'text'])
    expect(handed.map((item) => item.id).sort()).toEqual(stored.map((row) => row.id).sort())
  })
})

describe('the time of a copy', () => {
  test.each([
    ['a text', text('Hello', T0 - 5000)],
    ['a link', text('https://example.org/a', T0 - 5000)],
    ['a file list', { ...files('/a', '/b'), copy_time: T0 - 5000 }],
    ['a picture file', { ...files('/home/u/Shot.png'), copy_time: T0 - 5000 }],
    ['a saved image', { type: 'image', file_path: '/img/1.jpg', copy_time: T0 - 5000 }],
  ])('%s is stored, and a repeat refreshed, at the time the watcher read it', async (_name, change) => {
    const { db, pipeline, handed } = await pipelineOver({}, { 'https://example.org/a': 'Example' })
    await pipeline.handle(change)
    expect(rows(db)).toEqual([expect.objectContaining({ copy_time: T0 - 5000 })])
    await pipeline.handle({ ...change, copy_time: T0 - 1000 })
    expect(rows(db)).toEqual([expect.objectContaining({ copy_time: T0 - 1000 })])
    expect(handed.map((item) => item.copy_time)).toEqual([T0 - 5000, T0 - 1000])
  })
})

describe('a copy timed before what the history keeps', () => {
  test('timed 1970, under an age limit: its row goes with the pass its insert runs, and the log says which copy went and by what limits', async () => {
    const { db, pipeline, handed } = await pipelineOver({ settings: { dataRetentionDays: 30, maxHistoryItems: 0 } })
    insertItem(db, { content: 'kept', copy_time: T0 - 1000 })
    await pipeline.handle({ ...text('from a wrong clock'), copy_time: 86_400_000 })
    expect(rows(db).map((row) => row.content)).toEqual(['kept'])
    expect(handed).toEqual([])
    expect(messages('info')).toContain(
      '剪贴板内容存储后即被历史数据清理删除，复制时间：1970-01-02T00:00:00.000Z，保留时长：30天，保留条数：0条：type text, 18 chars',
    )
  })

  test('without limits it is a row at its own time, and no line', async () => {
    const { db, pipeline, handed } = await pipelineOver()
    await pipeline.handle({ ...text('from a wrong clock'), copy_time: 86_400_000 })
    expect(rows(db)).toEqual([expect.objectContaining({ content: 'from a wrong clock', copy_time: 86_400_000 })])
    expect(handed).toHaveLength(1)
    expect(messages('info').filter((line) => line.includes('存储后即被'))).toEqual([])
  })
})

describe('a picture the watcher could not save', () => {
  test('is told like a copy that could not be stored, and stores nothing', async () => {
    const { db } = await pipelineOver()
    insertItem(db, { content: 'earlier', copy_time: T0 - 1000 })
    const { createClipboardPipeline } = await import('@/pages/list/clipboardPipeline')
    const handed: PickedItem[] = []
    const failures: unknown[] = []
    const pipeline = createClipboardPipeline((item) => handed.push(item), { stored: () => undefined, failed: (err) => failures.push(err) })
    await pipeline.handle({ type: 'image', save_error: '图片保存失败，/data/images/Vellumine_1.jpg' })
    expect(failures.map((err) => (err as Error).message)).toEqual(['图片保存失败，/data/images/Vellumine_1.jpg'])
    expect(messages('error')).toEqual(['处理剪贴板事件失败:图片保存失败，/data/images/Vellumine_1.jpg'])
    expect(handed).toEqual([])
    expect(rows(db)).toHaveLength(1)
  })
})

describe('telling the host a change is done with', () => {
  test.each([
    ['a stored text', [text('stored')]],
    ['a link, before its title comes', [text('https://never.example')]],
    ['a change that stores nothing', [text('')]],
    ['a file list that is no JSON', [{ type: 'file', file_path: 'not json' }]],
    ['a picture that could not be saved', [{ type: 'image', save_error: 'no room' }]],
    ['a change reported twice', [text('twice'), text('twice')]],
  ])('%s: each change once', async (_name, changes) => {
    const { transport, pipeline } = await pipelineOver()
    transport.on('fetch_page_title', () => new Promise<string>(() => undefined))
    const answered: unknown[] = []
    transport.on('clipboard_change_stored', (args) => {
      answered.push(args.change_id)
      return true
    })
    await Promise.all(changes.map((change, i) => pipeline.handle({ ...change, change_id: i + 1 })))
    await eventually(() => expect(answered.sort()).toEqual(changes.map((_c, i) => i + 1)))
  })

  test('a stored change is answered before its row is read back', async () => {
    const { transport, pipeline } = await pipelineOver()
    const order: string[] = []
    transport.on('clipboard_change_stored', () => {
      order.push('answered')
      return true
    })
    const select = transport.handler('plugin:sql|select')
    transport.on('plugin:sql|select', (args) => {
      if (String(args.query).includes('tags_json')) order.push('read back')
      return select(args)
    })
    await pipeline.handle({ ...text('soon stored'), change_id: 9 })
    expect(order).toEqual(['answered', 'read back'])
  })
})

describe('listenClipboardChange', () => {
  test('asks for the changes read before it listened once it listens, and stores them first', async () => {
    const { db, transport, listenClipboardChange } = await pipelineOver()
    const handed: PickedItem[] = []
    transport.on('deliver_clipboard_changes', () => {
      // The host sends what it held as events, after the page has started listening.
      expect(transport.listenerCount('clipboard-change')).toBe(1)
      for (const [i, content] of ['copied at start', 'copied next'].entries())
        transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: text(content, T0 - 3000 + i) })
      return 2
    })
    await listenClipboardChange((item) => handed.push(item))
    await eventually(() => expect(handed).toHaveLength(2))
    expect(rows(db).map((row) => [row.content, row.copy_time])).toEqual([
      ['copied at start', T0 - 3000],
      ['copied next', T0 - 2999],
    ])
  })


  test('stores the events of the window and hands each newest row on until it stops listening', async () => {
    const { db, transport, listenClipboardChange } = await pipelineOver()
    const handed: PickedItem[] = []
    const unlisten = await listenClipboardChange((item) => handed.push(item))
    expect(messages('info')).toContain('剪贴板监听服务已启动')

    transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: text('from the watcher') })
    await eventually(() => expect(handed.map((item) => item.content)).toEqual(['from the watcher']))

    // A change already in hand when the page stops is still stored, but no longer handed on.
    vi.setSystemTime(T0 + 1000)
    transport.deliver({ event: 'clipboard-change', windowLabel: '', payload: text('just before closing') })
    unlisten()
    expect(transport.listenerCount('clipboard-change')).toBe(0)
    const pickUps = () => messages('info').filter((line) => line === '剪贴板内容保存完成，更新复制状态')
    await eventually(() => expect(pickUps()).toHaveLength(2))
    expect(rows(db)).toHaveLength(2)
    expect(handed).toHaveLength(1)
  })
})
