import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { nextTick } from 'vue'
import type { VueWrapper } from '@vue/test-utils'
import { faFileCode, faFileLines, faFileZipper, faTable } from '@fortawesome/free-solid-svg-icons'
import { faFolderClosed, faImage } from '@fortawesome/free-regular-svg-icons'
import { tilePicture } from '@/pages/list/components/fileTileIcon'
import { bindTag, insertItem, insertTag } from '../../../support/historyHarness'
import { clearLog } from '../../../support/logSpy'
import { freshView, mountInMessages } from './viewHarness'
import { eventually } from '../../../support/eventually'
import { CARD_HEAD } from '@/pages/list/components/contentHead'

vi.mock('@/host/log', () => import('../../../support/logSpy'))

describe('file tile pictures', () => {
  test.each<[string, string, boolean | undefined, boolean, boolean, unknown]>([
    ['unknown existence shows as missing', '/a/b.txt', undefined, false, true, { kind: 'missing', icon: ['fas', 'no-file'] }],
    ['a missing folder is missing first', '/a/dir', false, true, true, { kind: 'missing', icon: ['fas', 'no-file'] }],
    ['a folder', '/a/dir', true, true, true, { kind: 'icon', icon: faFolderClosed }],
    ['an image with thumbnails on', '/a/p.PNG', true, false, true, { kind: 'thumbnail' }],
    ['an image with thumbnails off', '/a/p.png', true, false, false, { kind: 'icon', icon: faImage }],
    ['excel', '/a/s.xlsx', true, false, true, { kind: 'icon', icon: faTable }],
    ['powerpoint uses the own icon', '/a/s.pptx', true, false, true, { kind: 'icon', icon: ['fas', 'ppt'] }],
    ['text before code: markdown', '/a/readme.md', true, false, true, { kind: 'icon', icon: faFileLines }],
    ['executables before archives', '/a/setup.deb', true, false, true, { kind: 'icon', icon: ['fas', 'exe'] }],
    ['archives', '/a/x.7z', true, false, true, { kind: 'icon', icon: faFileZipper }],
    ['code', '/a/main.ts', true, false, true, { kind: 'icon', icon: faFileCode }],
    ['anything else', '/a/blob.bin', true, false, true, { kind: 'icon', icon: ['fas', 'unknown-file'] }],
  ])('%s', (_name, path, isExist, isFolder, thumbnails, expected) => {
    expect(tilePicture(path, isExist, isFolder, thumbnails)).toEqual(expected)
  })
})

describe('card looks', () => {
  // A fixed now: the cards' times are formed against the page's clock, not the wall clock.
  const T0 = new Date(2025, 2, 7, 8, 51, 30).getTime()
  let view: Awaited<ReturnType<typeof freshView>>
  let wrapper: VueWrapper | undefined

  beforeEach(async () => {
    clearLog()
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'], now: T0 })
    view = await freshView()
  })
  afterEach(() => {
    wrapper?.unmount()
    wrapper = undefined
    vi.useRealTimers()
  })

  async function showCard(row: Parameters<typeof insertItem>[1], tagged = false) {
    const id = insertItem(view.db, row)
    if (tagged) bindTag(view.db, id, insertTag(view.db, 'Work'))
    await view.state.loadItems()
    const { default: ClipboardListContent } = await import('@/pages/list/components/ClipboardListContent.vue')
    wrapper = mountInMessages(ClipboardListContent)
    return wrapper.get(`[id="${id}"]`)
  }

  test.each<[string, Parameters<typeof insertItem>[1], string, string[]]>([
    ['a pinned row shows the un-top mark', { content: 'x', copy_time: T0, top_time: T0 }, '.top-button', ['pinned']],
    ['an unpinned row shows the top mark', { content: 'x', copy_time: T0 }, '.top-button', ['unpinned']],
  ])('%s', async (_name, row, selector, classes) => {
    const card = await showCard(row)
    expect(card.get(selector).classes()).toEqual(expect.arrayContaining(classes))
    expect(card.get(`${selector} svg`).attributes('data-icon')).toBe(classes[0] === 'pinned' ? 'un-top' : 'top')
  })

  test.each<[string, number | null, boolean]>([
    ['a length of 0', 0, false],
    ['no length', null, false],
    ['a length', 12, true],
  ])('the header with %s', async (_name, chars, shown) => {
    const card = await showCard({ type: 'image', content: null, file_path: '/nowhere/p.jpg', chars, copy_time: T0 - 90_000 })
    expect(card.find('.char-count').exists()).toBe(shown)
    if (shown) expect(card.get('.char-count').text()).toBe('12 chars')
    expect(card.get('.copy-time').text()).toBe('1 min ago')
  })

  test('shown times move on each minute while the window is shown, and at once when it gets the focus', async () => {
    let visible = true
    view.transport.on('plugin:window|is_visible', () => visible)
    const card = await showCard({ content: 'x', copy_time: T0 - 90_000 })
    const shownTime = () => card.get('.copy-time').text()
    expect(shownTime()).toBe('1 min ago')

    await vi.advanceTimersByTimeAsync(59_999)
    expect(shownTime()).toBe('1 min ago')
    await vi.advanceTimersByTimeAsync(1)
    await eventually(() => expect(shownTime()).toBe('2 min ago'))

    // Hidden, the cards stay as they are; shown and focused again, they are formed at once.
    visible = false
    await vi.advanceTimersByTimeAsync(3 * 60_000)
    await nextTick()
    expect(shownTime()).toBe('2 min ago')
    visible = true
    view.transport.deliver({ event: 'vellumine://focus-changed', windowLabel: 'list', payload: { focused: true } })
    await eventually(() => expect(shownTime()).toBe('5 min ago'))
  })

  test('a link without a title shows the placeholder label and its address', async () => {
    const card = await showCard({ type: 'link', content: 'https://example.org/a', link_title: '', copy_time: T0 })
    expect(card.get('.link-title').text()).toBe('No title')
    expect(card.get('.link-url').text()).toBe('https://example.org/a')
  })

  test.each<[string, { isShow: boolean; location: string }, boolean, boolean, boolean]>([
    ['tags off hide the row and the handle even for a tagged row', { isShow: false, location: 'bottom-right' }, true, false, false],
    ['bottom-right shows the row with the bind button on an untagged card', { isShow: true, location: 'bottom-right' }, false, true, false],
    ['top-right shows no row on an untagged card, and the header handle', { isShow: true, location: 'top-right' }, false, false, true],
    ['top-right shows the row of a tagged card', { isShow: true, location: 'top-right' }, true, true, true],
  ])('%s', async (_name, settings, tagged, rowShown, handleShown) => {
    Object.assign(view.tagBar.tagSettings, settings)
    const card = await showCard({ content: 'x', copy_time: T0 }, tagged)
    expect(card.find('.card-tag-row').exists()).toBe(rowShown)
    expect(card.find('.bind-handle').exists()).toBe(handleShown)
    expect(card.find('.bind-button').exists()).toBe(rowShown && settings.location === 'bottom-right')
    if (rowShown && tagged) expect(card.get('.tag-chip').text()).toBe('Work')
  })

  test('closing a tag chip unbinds it', async () => {
    view.tagBar.tagSettings.isShow = true
    view.tagBar.tagSettings.location = 'top-right'
    const card = await showCard({ content: 'x', copy_time: T0 }, true)
    await card.get('.tag-chip .n-tag__close').trigger('click')
    await eventually(() => expect(card.find('.tag-chip').exists()).toBe(false))
    expect(view.db.prepare('SELECT COUNT(*) AS n FROM item_tags').get()).toEqual({ n: 0 })
  })
})

describe('large entries', () => {
  const T0 = Date.now()
  let view: Awaited<ReturnType<typeof freshView>>
  let wrapper: VueWrapper | undefined
  let folder: string

  beforeEach(async () => {
    clearLog()
    view = await freshView()
    folder = mkdtempSync(join(tmpdir(), 'vellumine-large-'))
  })
  afterEach(() => {
    wrapper?.unmount()
    wrapper = undefined
    rmSync(folder, { recursive: true, force: true })
  })

  async function showList() {
    await view.state.loadItems()
    const { default: ClipboardListContent } = await import('@/pages/list/components/ClipboardListContent.vue')
    wrapper = mountInMessages(ClipboardListContent)
    return wrapper
  }

  const manyLines = (count: number, line: string) => Array.from({ length: count }, (_, i) => `${line} ${i}`).join('\n')

  const emojiLine = '👨‍👩‍👧‍👦👍🏽🏳️‍🌈😀'.repeat(40_000)
  test.each([
    ['text', 'many lines', '.text-content', manyLines(50_000, 'const value = compute(a, b);')],
    ['code', 'many lines', '.code-content', manyLines(50_000, 'const value = compute(a, b);')],
    ['text', 'one line of emoji', '.text-content', emojiLine],
    ['code', 'one long line', '.code-content', 'x=1;'.repeat(300_000)],
  ])('a %s card of %s lays out a bounded head, and copying it copies the whole entry', async (type, _shape, selector, whole) => {
    const id = insertItem(view.db, { type, content: whole, chars: whole.length, copy_time: T0 })
    const card = (await showList()).get(`[id="${id}"]`)

    // The page received a head only, and lays out a few short lines of it.
    const shown = view.state.itemList.value[0]
    expect(shown.content!.length).toBeLessThanOrEqual(2 * 64 * 1024)
    const laidOut = card.get(selector).text()
    expect(laidOut.length).toBeLessThanOrEqual(CARD_HEAD.chars)
    expect(laidOut.split('\n').length).toBeLessThanOrEqual(CARD_HEAD.lines)
    expect(card.find('.cut-mark').exists()).toBe(true)
    expect(card.get('.char-count').text()).toBe(`${whole.length} chars`)

    await card.trigger('dblclick')
    await eventually(() => expect(view.clipboard).toHaveLength(1))
    expect(view.clipboard[0]).toEqual({ content: whole, format: 'text' })
  })

  test('a short entry shows whole, without the cut mark', async () => {
    const id = insertItem(view.db, { content: 'a\nb', copy_time: T0 })
    const card = (await showList()).get(`[id="${id}"]`)
    expect(card.get('.text-content').text()).toBe('a\nb')
    expect(card.find('.cut-mark').exists()).toBe(false)
  })

  test('a file card shows the first 100 tiles, a batch at a time, and the count of the rest, checked in one call', async () => {
    const paths = Array.from({ length: 250 }, (_, i) => join(folder, `f${i}.txt`))
    // Every third file exists, the last one among them.
    paths.forEach((path, i) => i % 3 === 1 && writeFileSync(path, 'x'))
    const id = insertItem(view.db, { type: 'file', content: null, file_path: JSON.stringify(paths), copy_time: T0 })
    const card = (await showList()).get(`[id="${id}"]`)

    // The first render draws one batch; the others follow in tasks of their own.
    expect(card.findAll('.tile-slot').length).toBeLessThanOrEqual(10)
    expect(card.get('.more-tiles').text()).toBe('+150')
    await eventually(() => expect(card.findAll('.tile-slot')).toHaveLength(100))
    expect(card.findAll('.tile-slot').map((tile) => tile.attributes('data-path'))).toEqual(paths.slice(0, 100))
    const checks = () => view.transport.calls.filter((call) => call.cmd === 'check_paths_exist')
    await eventually(() => expect(view.state.fileExistCache.size).toBe(100))
    expect(checks().map((call) => call.args.paths)).toEqual([paths.slice(0, 100)])
    expect(view.transport.calls.filter((call) => call.cmd === 'plugin:fs|exists')).toEqual([])
    await eventually(() => expect(card.findAll('.file-tile.missing')).toHaveLength(67))

    // Copying the card takes every file that exists, beyond the shown tiles too.
    await card.trigger('dblclick')
    await eventually(() => expect(view.clipboard).toHaveLength(1))
    expect(view.clipboard[0]).toEqual({ content: JSON.stringify(paths.filter((_, i) => i % 3 === 1)), format: 'files' })
    expect(checks()).toHaveLength(2)
  })
})
