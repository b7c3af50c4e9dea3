import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises, type VueWrapper } from '@vue/test-utils'
import { insertItem } from '../../../support/historyHarness'
import { clearLog } from '../../../support/logSpy'
import { freshView, mountInMessages, shownMessages } from './viewHarness'
import { eventually } from '../../../support/eventually'

vi.mock('@/host/log', () => import('../../../support/logSpy'))

const T0 = Date.now()
let folder: string
let view: Awaited<ReturnType<typeof freshView>>
let wrapper: VueWrapper | undefined
let ids: Record<string, number>

beforeEach(async () => {
  clearLog()
  folder = mkdtempSync(join(tmpdir(), 'vellumine-menu-'))
  writeFileSync(join(folder, 'two.txt'), 'x')
  writeFileSync(join(folder, 'shot.png'), 'x')
  mkdirSync(join(folder, 'plain folder'))
  view = await freshView()
  const db = view.db
  const files = [join(folder, 'one.txt'), join(folder, 'two.txt'), join(folder, 'plain folder')]
  // Newest first: pinned text, code, link, image, files.
  ids = {
    files: insertItem(db, { type: 'file', content: null, file_path: JSON.stringify(files), copy_time: T0 - 5000 }),
    image: insertItem(db, { type: 'image', content: null, file_path: join(folder, 'shot.png'), copy_time: T0 - 4000 }),
    link: insertItem(db, { type: 'link', content: 'https://example.org/', copy_time: T0 - 3000 }),
    code: insertItem(db, { type: 'code', content: 'const a = 1;', copy_time: T0 - 2000 }),
    text: insertItem(db, { type: 'text', content: 'pinned note', copy_time: T0 - 1000, top_time: T0 }),
  }
  await view.state.loadItems()
  await eventually(() => expect(view.state.fileExistCache.size).toBe(4))
  await eventually(() => expect(view.state.folderCache.size).toBe(1))
  Object.defineProperty(window, 'innerWidth', { value: 350, configurable: true })
  Object.defineProperty(window, 'innerHeight', { value: 550, configurable: true })
})

afterEach(() => {
  vi.useRealTimers()
  wrapper?.unmount()
  wrapper = undefined
  rmSync(folder, { recursive: true, force: true })
})

async function mountList() {
  const { default: ClipboardListContent } = await import('@/pages/list/components/ClipboardListContent.vue')
  wrapper = mountInMessages(ClipboardListContent)
  return wrapper
}

const card = (id: number) => wrapper!.get(`[id="${id}"]`)

/** The open menu as action names, "|" for a divider, "plugin:<label>" for plugin entries. */
function menu(): string[] | undefined {
  const element = document.querySelector('.context-menu')
  if (!element) return undefined
  return [...element.children].map((entry) => {
    if (entry.classList.contains('menu-divider')) return '|'
    const action = entry.getAttribute('data-action')
    return action === 'plugin' ? `plugin:${entry.textContent?.trim()}` : action!
  })
}

function menuBox() {
  const element = document.querySelector<HTMLElement>('.context-menu')!
  return { left: element.style.left, top: element.style.top }
}

/** A right-click at page coordinates (X, Y); the test DOM does not derive them from client ones. */
async function rightClick(target: { element: Element }, x = 20, y = 40) {
  const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y })
  Object.defineProperties(event, { pageX: { value: x }, pageY: { value: y } })
  target.element.dispatchEvent(event)
  await eventually(() => expect(menu()).toBeDefined())
  await eventually(() => expect(menuBox().left).not.toBe(''))
}

function pluginEntry(labelCode: string, onClick = vi.fn()) {
  return { pluginId: 'demo', labelCode, label: labelCode, params: [], onClick }
}

describe('context menu entries', () => {
  test.each<[string, string, string[]]>([
    ['a pinned text row', 'text', ['copy', 'unTop', '|', 'edit', '|', 'delete']],
    ['a code row offers what a text row does', 'code', ['copy', 'onTop', '|', 'edit', '|', 'delete']],
    ['a link row', 'link', ['copy', 'onTop', '|', 'openLink', '|', 'delete']],
    ['an image that exists', 'image', ['copy', 'onTop', '|', 'filePreview', '|', 'delete']],
    ['a file card beside its tiles', 'files', ['copy', 'onTop', '|', 'delete']],
  ])('%s', async (_name, row, expected) => {
    await mountList()
    await rightClick(card(ids[row]))
    expect(menu()).toEqual(expected)
  })

  test.each<[string, number, string[]]>([
    ['a missing file: copy only, which reports it missing', 0, ['copy', 'onTop', '|', 'copyFile', '|', 'delete']],
    ['a file that exists can be previewed', 1, ['copy', 'onTop', '|', 'filePreview', 'copyFile', '|', 'delete']],
  ])('a tile of a file row: %s', async (_name, tile, expected) => {
    await mountList()
    const tiles = card(ids.files).findAll('.tile-slot')
    expect(tiles).toHaveLength(3)
    await rightClick(tiles[tile])
    expect(menu()).toEqual(expected)
  })

  test('plugin entries carry their labels and get the row id and path', async () => {
    const onImage = vi.fn()
    view.language.value.pages.plugins = { demo: { upscale: 'Upscale', words: 'Count words' } }
    view.state.imagePluginMenus.value = [pluginEntry('upscale', onImage), pluginEntry('unnamed')]
    view.state.textPluginMenus.value = [pluginEntry('words')]
    await mountList()

    await rightClick(card(ids.code))
    expect(menu()).toEqual(['copy', 'onTop', '|', 'edit', 'plugin:Count words', '|', 'delete'])

    await rightClick(card(ids.image))
    expect(menu()).toEqual(['copy', 'onTop', '|', 'filePreview', 'plugin:Upscale', 'plugin:', '|', 'delete'])
    document.querySelector<HTMLElement>('[data-action="plugin"]')!.click()
    expect(onImage).toHaveBeenCalledWith([
      ['itemId', ids.image],
      ['filePath', join(folder, 'shot.png')],
    ])
    await eventually(() => expect(menu()).toBeUndefined())
  })
})

describe('context menu placement in a 350 by 550 window', () => {
  test.each<[string, string, (() => void) | undefined, [number, number], [string, string]]>([
    ['away from the edges it opens at the pointer', 'link', undefined, [30, 60], ['30px', '60px']],
    [
      'a text row with two plugin entries near the bottom-right corner',
      'text',
      () => (view.state.textPluginMenus.value = [pluginEntry('a'), pluginEntry('b')]),
      [340, 540],
      ['250px', '340px'],
    ],
    ['an existing image is kept 140 px above the bottom', 'image', undefined, [100, 500], ['100px', '400px']],
    ['a file card without a path needs 110 px', 'files', undefined, [261, 500], ['250px', '430px']],
    ['exactly fitting is not moved', 'files', undefined, [260, 440], ['260px', '440px']],
  ])('%s', async (_name, row, setUp, [x, y], [left, top]) => {
    setUp?.()
    await mountList()
    await rightClick(card(ids[row]), x, y)
    expect(menuBox()).toEqual({ left, top })
  })

  test('a tile of an existing file counts its preview entry', async () => {
    await mountList()
    await rightClick(card(ids.files).findAll('.tile-slot')[1], 10, 500)
    expect(menuBox()).toEqual({ left: '10px', top: '370px' })
  })
})

describe('opening and closing', () => {
  test('a click, a wheel turn or a right-click beside the cards closes it; a right-click on a card moves it', async () => {
    await mountList()
    const close: [string, () => void][] = [
      ['click', () => document.body.click()],
      ['wheel', () => document.dispatchEvent(new Event('wheel'))],
      ['right-click beside', () => document.body.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true }))],
    ]
    for (const [_how, act] of close) {
      await rightClick(card(ids.link))
      act()
      await eventually(() => expect(menu()).toBeUndefined())
    }
    await rightClick(card(ids.link), 10, 10)
    await rightClick(card(ids.text), 50, 60)
    await eventually(() => expect(menuBox()).toEqual({ left: '50px', top: '60px' }))
    expect(menu()).toContain('unTop')
  })

  test('its entries act on the row it was opened for', async () => {
    await mountList()
    await rightClick(card(ids.link))
    document.querySelector<HTMLElement>('[data-action="onTop"]')!.click()
    await eventually(() => expect(view.state.itemList.value[0].id).toBe(ids.link))
    expect(menu()).toBeUndefined()

    await rightClick(card(ids.code))
    document.querySelector<HTMLElement>('[data-action="copy"]')!.click()
    await eventually(() => expect(view.clipboard).toEqual([{ content: 'const a = 1;', format: 'text' }]))
  })
})

describe('open link', () => {
  test.each<[string, () => unknown, string[]]>([
    ['a handler takes the address: nothing to say', () => null, []],
    // As the host answers where no browser or xdg-open is there.
    ['nothing on the system opens it: the page says so', () => {
      throw 'Failed to open url https://example.org/'
    }, ['no program opens links']],
  ])('%s', async (_name, answer, messages) => {
    view.language.value.pages.list.openLinkFailedMsg = 'no program opens links'
    const opened: unknown[] = []
    view.transport.on('plugin:opener|open_url', (args) => {
      opened.push(args.url)
      return answer()
    })
    await mountList()
    await rightClick(card(ids.link))
    document.querySelector<HTMLElement>('[data-action="openLink"]')!.click()
    await eventually(() => expect(opened).toEqual(['https://example.org/']))
    await flushPromises()
    await eventually(() => expect(shownMessages()).toEqual(messages))
  })
})

describe('cards', () => {
  // The card's copy starts a moment after its double-click and an inner action holds the row a
  // moment after it ends: both on the test's clock, so which comes first never depends on the machine.
  const cardTimersOnTestClock = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
  async function afterTheCardCopy() {
    await vi.advanceTimersByTimeAsync(view.state.COPY_DELAY_MS + view.state.BUSY_HOLD_MS)
    await flushPromises()
  }

  test('a double-click on a card button runs the button, not the card copy', async () => {
    await mountList()
    cardTimersOnTestClock()
    const button = card(ids.code).get('.top-button')
    await button.trigger('click')
    await button.trigger('dblclick')
    await afterTheCardCopy()
    await eventually(() => expect(view.state.itemList.value[0].id).toBe(ids.code))
    expect(view.clipboard).toEqual([])
    expect(card(ids.code).get('.top-button').classes()).toContain('pinned')
  })

  test('a double-click on a tile copies only that file; the card copy is skipped', async () => {
    await mountList()
    cardTimersOnTestClock()
    await card(ids.files).findAll('.tile-slot')[1].trigger('dblclick')
    await afterTheCardCopy()
    await eventually(() => expect(view.clipboard).toHaveLength(1))
    expect(view.clipboard).toEqual([{ content: JSON.stringify([join(folder, 'two.txt')]), format: 'files' }])
  })

  test('a copy shown on top draws no other card again, and their buttons still act on their own rows', async () => {
    await mountList()
    const { default: ClipboardItem } = await import('@/pages/list/components/ClipboardItem.vue')
    // Counts each shown card's renders from now on.
    const renders = new Map<number, number>()
    for (const component of wrapper!.findAllComponents(ClipboardItem)) {
      const instance = component.vm.$ as unknown as { render: (...args: unknown[]) => unknown; props: { item: { id: number } } }
      const render = instance.render
      instance.render = function (this: unknown, ...args: unknown[]) {
        renders.set(instance.props.item.id, (renders.get(instance.props.item.id) ?? 0) + 1)
        return render.apply(this, args)
      }
    }
    const id = insertItem(view.db, { type: 'text', content: 'copied just now', copy_time: T0 })
    const row = (await (await import('@/services/database/ClipboardDB')).ClipboardDB.getInstance()).getItem(id)
    view.state.insertItem({ ...(await row)!, tags: [] })
    await flushPromises()
    expect(wrapper!.findAll('.clipboard-card').map((node) => node.attributes('id'))[1]).toBe(String(id))
    expect([...renders.values()].reduce((all, count) => all + count, 0)).toBe(0)

    // The code card moved one place down: its delete button still deletes the code row.
    await card(ids.code).get('.delete-button').trigger('click')
    await eventually(() => expect(view.state.itemList.value.map((entry) => entry.id)).not.toContain(ids.code))
    expect(view.state.itemList.value.map((entry) => entry.id)).toContain(id)
  })

  test('clipboard text is shown as text, never as markup', async () => {
    const id = insertItem(view.db, { type: 'text', content: '<img src=x onerror="window.__ran=1"><b>bold</b>', copy_time: T0 })
    await view.state.loadItems()
    await mountList()
    const body = card(id).get('.text-content')
    expect(body.text()).toBe('<img src=x onerror="window.__ran=1"><b>bold</b>')
    expect(body.element.querySelector('img, b')).toBeNull()
  })
})
