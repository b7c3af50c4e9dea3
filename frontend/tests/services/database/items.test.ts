import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { eventually } from '../../support/eventually'
import { bindTag, freshHistory, insertItem, insertTag, itemIds } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

beforeEach(() => {
  clearLog()
  vi.useFakeTimers({ toFake: ['Date'], now: 1_700_000_000_000 })
})
afterEach(() => vi.useRealTimers())

const row = (db: Awaited<ReturnType<typeof freshHistory>>['db'], id: number) =>
  db.prepare('SELECT * FROM clipboard_items WHERE id = ?').get(id) as Record<string, unknown>

describe('items', () => {
  test('saving stores each type as the list reads it, and logs', async () => {
    const { db, history } = await freshHistory()
    await history.saveClipboardItem('plain', 'text')
    await history.saveClipboardItem('https://example.org', 'link', 'Example')
    await history.saveClipboardItem('["/home/u/a.txt"]', 'file')
    await history.saveClipboardItem('/data/images/Vellumine_1.jpg', 'image')
    expect(db.prepare('SELECT content, link_title, chars, copy_time, is_topped, top_time, type, file_path FROM clipboard_items ORDER BY id').all()).toEqual([
      { content: 'plain', link_title: null, chars: 5, copy_time: 1_700_000_000_000, is_topped: 0, top_time: null, type: 'text', file_path: null },
      { content: 'https://example.org', link_title: 'Example', chars: 19, copy_time: 1_700_000_000_000, is_topped: 0, top_time: null, type: 'link', file_path: null },
      { content: null, link_title: null, chars: null, copy_time: 1_700_000_000_000, is_topped: 0, top_time: null, type: 'file', file_path: '["/home/u/a.txt"]' },
      { content: null, link_title: null, chars: null, copy_time: 1_700_000_000_000, is_topped: 0, top_time: null, type: 'image', file_path: '/data/images/Vellumine_1.jpg' },
    ])
    expect(messages('info').filter((m) => m === '[数据库进程] 剪贴板内容添加成功')).toHaveLength(4)
  })

  test.each([
    ['ASCII', 'abc', 3],
    ['one accented letter in five', 'héllo', 5],
    ['outside the Basic Multilingual Plane', '😀', 2],
    ['empty', '', 0],
  ])('chars counts UTF-16 code units: %s', async (_name, text, chars) => {
    const { db, history } = await freshHistory()
    await history.saveClipboardItem(text, 'text')
    const [{ id }] = db.prepare('SELECT id FROM clipboard_items').all() as { id: number }[]
    expect(row(db, id).chars).toBe(chars)
    expect(await history.updateItemContent(id, `${text}${text}`)).toBe(true)
    expect(row(db, id)).toMatchObject({ content: `${text}${text}`, chars: chars * 2 })
  })

  test('every insert runs the count rule', async () => {
    const { db, history } = await freshHistory({ settings: { maxHistoryItems: 2 } })
    for (const text of ['one', 'two', 'three']) {
      await history.saveClipboardItem(text, 'text')
      vi.advanceTimersByTime(1000)
    }
    expect((db.prepare('SELECT content FROM clipboard_items ORDER BY id').all() as { content: string }[]).map((r) => r.content)).toEqual([
      'two',
      'three',
    ])
  })

  test('a retention that cannot start does not fail the insert', async () => {
    const { db, history } = await freshHistory()
    ;(await import('@/services/retentionSettings')).useRetentionSettings(undefined)
    const id = await history.saveClipboardItem('kept', 'text')
    expect(itemIds(db)).toEqual([id])
    expect(messages('error')).toEqual(['数据清理异常:retention settings are not available'])
  })

  test('a failed insert is logged and rethrown', async () => {
    const { history, transport } = await freshHistory()
    transport.on('plugin:sql|execute', () => {
      throw 'database or disk is full'
    })
    await expect(history.saveClipboardItem('x', 'text')).rejects.toBe('database or disk is full')
    expect(messages('error')).toEqual(['[数据库进程] 剪贴板内容添加失败database or disk is full'])
  })

  test('getContentExist matches the whole content of any type', async () => {
    const { db, history } = await freshHistory()
    const code = insertItem(db, { content: '50%', type: 'code', copy_time: 1 })
    insertItem(db, { content: '500', copy_time: 2 })
    expect(await history.getContentExist('50%')).toBe(code)
    expect(await history.getContentExist('50')).toBeUndefined()
    expect(await history.getContentExist('5_0')).toBeUndefined()
  })

  test.each([
    ['the file row with that JSON text', '["/home/u/a.txt"]', 'file', 'fileRow'],
    ['an image row for the JSON text of its one path', '["/home/u/pic.png"]', 'file', 'imageRow'],
    ['an image row by its path', '/home/u/pic.png', 'image', 'imageRow'],
    ['nothing for two paths', '["/home/u/pic.png","/home/u/a.txt"]', 'file', undefined],
    ['nothing for text that is no JSON', '/home/u/pic.png', 'file', undefined],
    ['nothing across types', '["/home/u/a.txt"]', 'image', undefined],
  ])('getFileExist finds %s', async (_name, filePath, type, expected) => {
    const { db, history } = await freshHistory()
    const ids: Record<string, number> = {
      fileRow: insertItem(db, { type: 'file', file_path: '["/home/u/a.txt"]', copy_time: 1 }),
      imageRow: insertItem(db, { type: 'image', file_path: '/home/u/pic.png', copy_time: 2 }),
    }
    expect(await history.getFileExist(filePath, type)).toBe(expected && ids[expected])
  })

  test('updates of top state and file path', async () => {
    const { db, history } = await freshHistory()
    const id = insertItem(db, { content: 'x', copy_time: 1 })
    expect(await history.toggleTopClipboardItem(id, true)).toBe(true)
    expect(row(db, id)).toMatchObject({ copy_time: 1, is_topped: 1, top_time: 1_700_000_000_000 })
    expect(await history.toggleTopClipboardItem(id, false)).toBe(true)
    expect(await history.updateItemFilePath(id, '/new/place.jpg')).toBe(true)
    expect(row(db, id)).toMatchObject({ is_topped: 0, top_time: null, file_path: '/new/place.jpg' })
  })

  test('a failed update answers false and is logged', async () => {
    const { history, transport } = await freshHistory()
    transport.on('plugin:sql|execute', () => {
      throw 'attempt to write a readonly database'
    })
    expect(await history.updateItemContent(1, 'x')).toBe(false)
    expect(await history.updateItemFilePath(1, '/x')).toBe(false)
    expect(messages('error')).toEqual([
      '[数据库进程] 更新剪贴板项目内容失败:attempt to write a readonly database',
      '[数据库进程] 更新剪贴板项目文件地址失败:attempt to write a readonly database',
    ])
  })

  test('getItem and deleteClipboardItem of an id that is gone', async () => {
    const { db, history } = await freshHistory()
    const kept = insertItem(db, { content: 'kept', copy_time: 1 })
    expect(await history.getItem(kept + 1)).toBeUndefined()
    expect(await history.deleteClipboardItem(kept + 1)).toBe(true)
    expect(itemIds(db)).toEqual([kept])
  })

  test('deleting a large row reads no more of it than its id', async () => {
    const { db, history, transport } = await freshHistory()
    const large = insertItem(db, { content: 'x'.repeat(1 << 20), copy_time: 1 })
    const kept = insertItem(db, { content: 'kept', copy_time: 2 })
    bindTag(db, large, insertTag(db, 'a'))
    const select = transport.handler('plugin:sql|select')
    let answered = 0
    transport.on('plugin:sql|select', (args) => {
      const rows = select(args)
      answered += JSON.stringify(rows).length
      return rows
    })
    expect(await history.deleteClipboardItem(large)).toBe(true)
    expect(itemIds(db)).toEqual([kept])
    expect(answered).toBeLessThan(100)
  })

  test('clearAllItems empties the history and the bindings, tags stay', async () => {
    const { db, history } = await freshHistory()
    const id = insertItem(db, { content: 'x', copy_time: 1 })
    bindTag(db, id, insertTag(db, 'a'))
    await history.clearAllItems()
    expect(itemIds(db)).toEqual([])
    expect(db.prepare('SELECT COUNT(*) AS n FROM item_tags').get()).toEqual({ n: 0 })
    expect(db.prepare('SELECT COUNT(*) AS n FROM tags').get()).toEqual({ n: 1 })
    expect(messages('info')).toEqual(expect.arrayContaining(['[数据库进程] 正在清空数据库记录...', '[数据库进程] 剪贴板内容清理完成']))
  })

  describe('the pictures of deleted rows', () => {
    let root: string
    let images: string
    beforeEach(() => {
      root = mkdtempSync(join(tmpdir(), 'vellumine-items-'))
      images = join(root, 'images')
      mkdirSync(images)
      mkdirSync(join(root, 'Pictures'))
    })
    afterEach(() => rmSync(root, { recursive: true, force: true }))

    const picture = (relative: string) => {
      const path = join(root, relative)
      writeFileSync(path, 'jpeg')
      return path
    }

    test.each([
      { name: 'a saved picture no other row names', file: 'images/Vellumine_2024-02-01_09-15-00-001.jpg', kept: false },
      { name: 'a saved picture that another row names', file: 'images/Vellumine_2024-02-01_09-15-00-002.jpg', secondRow: true, kept: true },
      { name: "a user's own picture in the image folder", file: 'images/holiday.jpg', kept: true },
      { name: 'a picture of the saved name outside the image folder', file: 'Pictures/Vellumine_2024-02-01_09-15-00-003.jpg', kept: true },
      { name: 'a path that climbs out of the image folder', file: 'Pictures/Vellumine_2024-02-01_09-15-00-004.jpg', via: 'images/../Pictures', kept: true },
    ])('deleting an image row: $name', async ({ file, secondRow, via, kept }) => {
      const { db, history } = await freshHistory({ settings: { imageFolder: images } })
      const path = picture(file)
      const named = via ? join(root, via, file.split('/')[1]) : path
      const id = insertItem(db, { type: 'image', file_path: named, copy_time: 1 })
      const other = secondRow ? [insertItem(db, { type: 'image', file_path: named, copy_time: 2 })] : []
      expect(await history.deleteClipboardItem(id)).toBe(true)
      expect(itemIds(db)).toEqual(other)
      expect(existsSync(path)).toBe(kept)
    })

    test('a picture that cannot be deleted still lets the row go', async () => {
      const { db, history } = await freshHistory({ settings: { imageFolder: images } })
      const id = insertItem(db, { type: 'image', file_path: join(images, 'Vellumine_2024-02-01_09-15-00-001.jpg'), copy_time: 1 })
      expect(await history.deleteClipboardItem(id)).toBe(true)
      expect(itemIds(db)).toEqual([])
      expect(messages('error')).toEqual([expect.stringContaining('[文件系统] 删除文件失败')])
    })

    test("clearing deletes the saved pictures, no user's file, and gives the file's free pages back", async () => {
      const file = join(root, 'clipboard.db')
      const { db, history } = await freshHistory({ file, settings: { imageFolder: images } })
      const saved = [picture('images/Vellumine_2024-02-01_09-15-00-001.jpg'), picture('images/Vellumine_2024-02-01_09-15-00-001-1.jpg')]
      const users = [picture('images/holiday.jpg'), picture('Pictures/Vellumine_2024-02-01_09-15-00-002.jpg')]
      for (const [n, path] of [...saved, ...users].entries()) insertItem(db, { type: 'image', file_path: path, copy_time: n })
      insertItem(db, { type: 'file', file_path: JSON.stringify([saved[0]]), copy_time: 10 })
      db.transaction(() => {
        for (let n = 0; n < 200; n++) insertItem(db, { content: 'x'.repeat(10_000), copy_time: 20 + n })
      })()
      const before = statSync(file).size
      await history.clearAllItems()
      expect(itemIds(db)).toEqual([])
      await eventually(() => expect(saved.filter(existsSync)).toEqual([]))
      expect(users.filter(existsSync)).toEqual(users)
      await eventually(() => expect(db.pragma('freelist_count', { simple: true })).toBe(0))
      expect(statSync(file).size).toBeLessThan(before / 10)
    })
  })

  test('getItems, getLatestItem and getItemCount', async () => {
    const { db, history } = await freshHistory()
    expect(await history.getLatestItem()).toEqual([])
    insertItem(db, { type: 'image', file_path: '/a.jpg', copy_time: 3 })
    insertItem(db, { type: 'image', file_path: '/b.jpg', copy_time: 1 })
    insertItem(db, { content: 'newest', copy_time: 5 })
    expect((await history.getItems('image')).map((item) => item.file_path).sort()).toEqual(['/a.jpg', '/b.jpg'])
    expect(await history.getLatestItem()).toMatchObject([{ content: 'newest', copy_time: 5 }])
    expect(await history.getItemCount('image')).toEqual([{ count: 2 }])
    expect(await history.getItemCount('file')).toEqual([{ count: 0 }])
  })
})

describe('tags', () => {
  test('tags with their binding counts, oldest first; the latest tag', async () => {
    const { db, history } = await freshHistory()
    await history.addTag('later', '#222')
    vi.setSystemTime(1_600_000_000_000)
    await history.addTag('earlier', '#111')
    await expect(history.addTag('later', '#333')).rejects.toMatch(/UNIQUE constraint failed: tags.name/)
    const [later, earlier] = (db.prepare('SELECT id FROM tags ORDER BY id').all() as { id: number }[]).map((t) => t.id)
    for (const copy_time of [1, 2]) await history.bindItemToTag(insertItem(db, { content: 'x', copy_time }), later)
    expect(await history.getAllTags()).toEqual([
      { id: earlier, name: 'earlier', color: '#111', created_at: 1_600_000_000_000, stats: 0 },
      { id: later, name: 'later', color: '#222', created_at: 1_700_000_000_000, stats: 2 },
    ])
    expect(await history.getLatestTag()).toEqual([{ id: later, name: 'later', color: '#222', created_at: 1_700_000_000_000 }])
    await history.updateTag(earlier, 'renamed', '#999')
    expect(db.prepare('SELECT name, color FROM tags WHERE id = ?').get(earlier)).toEqual({ name: 'renamed', color: '#999' })
  })

  test('binding: a missing tag throws, a second binding only logs, unbinding twice is fine', async () => {
    const { db, history } = await freshHistory()
    const item = insertItem(db, { content: 'x', copy_time: 1 })
    const tag = insertTag(db, 'a')
    await expect(history.bindItemToTag(item, tag + 1)).rejects.toThrow(new Error('标签不存在'))
    await history.bindItemToTag(item, tag)
    await history.bindItemToTag(item, tag)
    expect(messages('info')).toContain('[数据库进程] 标签已绑定')
    expect(db.prepare('SELECT item_id, tag_id FROM item_tags').all()).toEqual([{ item_id: item, tag_id: tag }])
    expect(await history.deleteClipboardItemTag(item, tag)).toBe(true)
    expect(await history.deleteClipboardItemTag(item, tag)).toBe(true)
    expect(db.prepare('SELECT COUNT(*) AS n FROM item_tags').get()).toEqual({ n: 0 })
    expect(itemIds(db)).toEqual([item])
  })

  test('clearAllTags removes the tags and their bindings, items stay', async () => {
    const { db, history } = await freshHistory()
    const item = insertItem(db, { content: 'x', copy_time: 1 })
    bindTag(db, item, insertTag(db, 'a'))
    await history.clearAllTags()
    expect(db.prepare('SELECT (SELECT COUNT(*) FROM tags) AS tags, (SELECT COUNT(*) FROM item_tags) AS bindings').get()).toEqual({
      tags: 0,
      bindings: 0,
    })
    expect(itemIds(db)).toEqual([item])
  })
})

describe('plugins', () => {
  const plugin = (id: string, name: string, location: string) => ({
    plugin_id: id,
    plugin_name: name,
    version: '1.0.0',
    use_location: location,
    platform: 'linux',
    url: `https://example.org/${id}.zip`,
    description: `about ${name}`,
  })

  async function withPlugins() {
    const harness = await freshHistory()
    await harness.history.addPlugin(plugin('ocr', 'Text 100% OCR', '["image"]'))
    await harness.history.addPlugin(plugin('fmt', 'Formatter', '["text","code"]'))
    await harness.history.addPlugin(plugin('img', 'Image_Tools', '["image"]'))
    const ids = Object.fromEntries(
      (harness.db.prepare('SELECT id, plugin_id FROM plugins').all() as { id: number; plugin_id: string }[]).map((r) => [r.plugin_id, r.id]),
    )
    return { ...harness, ids }
  }

  test('a new plugin is enabled and keeps the install time it was given, none by default', async () => {
    const { history } = await withPlugins()
    await history.addPlugin({ ...plugin('new', 'New', '["list"]'), install_time: 1_700_000_005_000 })
    const [first, ...rest] = await history.getAllPlugins()
    expect([first.plugin_id, first.install_time, first.enable]).toEqual(['new', 1_700_000_005_000, 1])
    expect(rest.map((p) => p.install_time)).toEqual([null, null, null])
  })

  test('a new plugin without a time has none; a duplicate id or a missing field fails', async () => {
    const { history } = await withPlugins()
    expect(await history.getAllPlugins()).toHaveLength(3)
    expect((await history.searchPlugins('Formatter'))[0]).toMatchObject({ ...plugin('fmt', 'Formatter', '["text","code"]'), enable: 1, install_time: null })
    await expect(history.addPlugin(plugin('fmt', 'Other', '[]'))).rejects.toMatch(/UNIQUE constraint failed: plugins.plugin_id/)
    await expect(history.addPlugin({ ...plugin('new', 'New', '[]'), url: undefined as unknown as string })).rejects.toMatch(/NOT NULL/)
  })

  test.each([
    ['everything', [undefined, undefined, undefined], ['fmt', 'img', 'ocr']],
    ['a name substring, any ASCII case', ['image', undefined, undefined], ['img']],
    ['a name with "%" is literal', ['100%', undefined, undefined], ['ocr']],
    ['a name with "_" is literal', ['e_T', undefined, undefined], ['img']],
    ['blank texts are no condition', ['  ', ' ', undefined], ['fmt', 'img', 'ocr']],
    ['a location', [undefined, 'image', undefined], ['img', 'ocr']],
    ['disabled ones', [undefined, undefined, false], ['fmt']],
    ['enabled ones in a location', [undefined, '"image"', true], ['img', 'ocr']],
  ] as const)('searchPlugins: %s', async (_name, [name, location, enable], expected) => {
    const { history, ids } = await withPlugins()
    await history.togglePluginEnable(ids.fmt, false)
    const found = await history.searchPlugins(name, location, enable)
    expect(found.map((p) => p.plugin_id).sort()).toEqual(expected)
  })

  test('updates set the install time and keep id and enable; the newest install comes first', async () => {
    const { db, history, ids } = await withPlugins()
    await history.togglePluginEnable(ids.img, 0)
    await history.updatePlugin({ ...plugin('ignored', 'Image Tools 2', '["image","file"]'), version: '2.0.0', id: ids.img })
    vi.advanceTimersByTime(1000)
    await history.updatePlugin({ ...plugin('ignored', 'Formatter', '["text"]'), id: ids.fmt })
    expect((await history.getAllPlugins()).map((p) => [p.plugin_id, p.install_time])).toEqual([
      ['fmt', 1_700_000_001_000],
      ['img', 1_700_000_000_000],
      ['ocr', null],
    ])
    expect(db.prepare('SELECT plugin_id, plugin_name, version, enable FROM plugins WHERE id = ?').get(ids.img)).toEqual({
      plugin_id: 'img',
      plugin_name: 'Image Tools 2',
      version: '2.0.0',
      enable: 0,
    })
    await history.removePlugin(ids.ocr)
    expect((await history.getAllPlugins()).map((p) => p.plugin_id)).toEqual(['fmt', 'img'])
  })
})
