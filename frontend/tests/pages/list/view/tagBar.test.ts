import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { flushPromises, type DOMWrapper, type VueWrapper } from '@vue/test-utils'
import { files as dataFiles } from '../../../support/fakeDataFolder'
import { bindTag, insertItem, insertTag } from '../../../support/historyHarness'
import { clearLog, messages } from '../../../support/logSpy'
import { sqlHandlers } from '../../../support/sqliteTransport'
import { freshView, mountInMessages } from './viewHarness'
import { eventually } from '../../../support/eventually'

vi.mock('@/host/log', () => import('../../../support/logSpy'))

const T0 = Date.now()
let view: Awaited<ReturnType<typeof freshView>>
let wrapper: VueWrapper | undefined
let tags: Record<'a' | 'b' | 'c', number>
let rows: Record<'boundToA' | 'plain', number>

beforeEach(async () => {
  clearLog()
  view = await freshView()
  dataFiles.set('settings.json', JSON.stringify({ enableTag: true, bindTagBtnShowLocation: 'top-right', tagListLocation: 'bottom-left' }))
  tags = { a: insertTag(view.db, 'Alpha', 1, '#ff0000'), b: insertTag(view.db, 'Beta', 2, '#00ff00'), c: insertTag(view.db, 'Gamma', 3, '#0000ff') }
  rows = {
    plain: insertItem(view.db, { content: 'plain row', copy_time: T0 - 2000 }),
    boundToA: insertItem(view.db, { content: 'tagged row', copy_time: T0 - 1000 }),
  }
  bindTag(view.db, rows.boundToA, tags.a)
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  view.tagBar.disposeTagBar()
})

/** The list window's view with its data loaded and the tag bar started, as the list page does. */
async function mountView(tagCount = 3) {
  const { default: ListView } = await import('@/pages/list/components/ListView.vue')
  wrapper = mountInMessages(ListView)
  await view.state.loadItems()
  await view.tagBar.initTagBar({ success: () => undefined, error: () => undefined } as never)
  await eventually(() => expect(wrapper!.find('.tag-list').exists()).toBe(true))
  await eventually(() => expect(wrapper!.findAll('.tag-item')).toHaveLength(tagCount))
  return wrapper
}

const tagEntry = (id: number) => wrapper!.get(`.tag-item[data-tag-id="${id}"]`)
const stateOf = (entry: Pick<DOMWrapper<Element>, 'classes'>) =>
  ['tag-selected', 'tag-expanded', 'tag-disabled', 'tag-dragging-over'].filter((name) => entry.classes().includes(name))
const shownRows = () => view.state.itemList.value.map((row) => row.content)

function deliver(event: string, payload?: unknown) {
  view.transport.deliver({ event, windowLabel: 'settings', payload })
}

describe('the tag bar', () => {
  test('follows the tag settings: order, placement and switching tags off everywhere', async () => {
    await mountView()
    const column = wrapper!.get('.tag-list')
    // Bottom-left stacks from the bottom: the first tag lowest, the manager entry highest.
    expect(column.classes()).not.toContain('from-top')
    expect([...column.element.children].map((entry) => entry.textContent?.trim())).toEqual(['Alpha', 'Beta', 'Gamma', 'Manage'])
    expect(wrapper!.find('.bind-handle').exists()).toBe(true)

    deliver('update-tag-list-location', { location: 'top-left' })
    await eventually(() => expect(wrapper!.get('.tag-list').classes()).toContain('from-top'))

    deliver('update-tag-setting-state', { isShow: false, location: 'top-right' })
    await eventually(() => expect(wrapper!.find('.tag-list').exists()).toBe(false))
    expect(wrapper!.find('.bind-handle').exists()).toBe(false)
    expect(wrapper!.find('.card-tag-row').exists()).toBe(false)

    view.tagBar.disposeTagBar()
    expect(['update-tag-setting-state', 'reload-tags', 'update-tag-list-location'].map((e) => view.transport.listenerCount(e))).toEqual([0, 0, 0])
  })

  test('tag colours the colour reader does not know leave every tag shown, their names in the text colour', async () => {
    // Written into the shared database by another program.
    const unreadable = { red: insertTag(view.db, 'Red', 4, 'red'), clear: insertTag(view.db, 'Clear', 5, 'transparent') }
    await mountView(5)
    expect(wrapper!.findAll('.tag-item').map((entry) => entry.text())).toEqual(['Alpha', 'Beta', 'Gamma', 'Red', 'Clear'])
    const nameColour = (id: number) => (tagEntry(id).get('.tag-name').element as HTMLElement).style.color
    expect(nameColour(unreadable.red)).toBe('var(--theme-universal-text)')
    expect(nameColour(unreadable.clear)).toBe('var(--theme-universal-text)')
    // Readable colours still get the contrasting name colour.
    expect(nameColour(tags.c)).toBe('rgba(255, 255, 255, 1)')
    expect(nameColour(tags.b)).toBe('rgba(0, 0, 0, 1)')
  })

  test('selecting a tag narrows the list; selecting it again shows everything', async () => {
    await mountView()
    expect(shownRows()).toEqual(['tagged row', 'plain row'])

    await tagEntry(tags.a).trigger('click')
    await eventually(() => expect(shownRows()).toEqual(['tagged row']))
    expect(stateOf(tagEntry(tags.a))).toEqual(['tag-selected'])
    expect(stateOf(tagEntry(tags.b))).toEqual([])

    await tagEntry(tags.a).trigger('click')
    await eventually(() => expect(shownRows()).toEqual(['tagged row', 'plain row']))
    expect(stateOf(tagEntry(tags.a))).toEqual([])
  })

  test('while a card is dragged its tags take no drop, the others open up and one takes it', async () => {
    await mountView()
    await wrapper!.get(`[id="${rows.boundToA}"] .bind-handle`).trigger('dragstart')
    expect(wrapper!.get('.tag-list').classes()).toContain('dragging')
    expect([tags.a, tags.b, tags.c].map((id) => stateOf(tagEntry(id)))).toEqual([['tag-disabled'], ['tag-expanded'], ['tag-expanded']])

    await tagEntry(tags.b).trigger('dragenter')
    expect(stateOf(tagEntry(tags.b))).toEqual(['tag-expanded', 'tag-dragging-over'])
    // Moving onto the entry's own name is no leave; moving off the entry is.
    await tagEntry(tags.b).trigger('dragleave', { relatedTarget: tagEntry(tags.b).get('.tag-name').element })
    expect(stateOf(tagEntry(tags.b))).toContain('tag-dragging-over')
    await tagEntry(tags.b).trigger('dragleave', { relatedTarget: document.body })
    expect(stateOf(tagEntry(tags.b))).toEqual(['tag-expanded'])

    await tagEntry(tags.b).trigger('drop')
    await eventually(() => expect(wrapper!.findAll(`[id="${rows.boundToA}"] .tag-chip`)).toHaveLength(2))
    const bound = view.db.prepare('SELECT tag_id FROM item_tags WHERE item_id = ? ORDER BY tag_id').all(rows.boundToA)
    expect(bound).toEqual([{ tag_id: tags.a }, { tag_id: tags.b }])
    expect(view.drag.dragState).toMatchObject({ isDragging: false, dragIndex: -1, draggedOverTagId: -1 })
    expect([tags.a, tags.b, tags.c].map((id) => stateOf(tagEntry(id)))).toEqual([[], [], []])
    expect(view.transport.emitted.map((e) => e.event)).toContain('update-bind-quantity')
  })

  test('a drop with no card being dragged binds nothing; a drag that ends anywhere resets', async () => {
    await mountView()
    await tagEntry(tags.b).trigger('drop')
    const handle = wrapper!.get(`[id="${rows.plain}"] .bind-handle`)
    await handle.trigger('dragstart')
    await tagEntry(tags.c).trigger('dragenter')
    await handle.trigger('dragend')
    expect(view.drag.dragState).toMatchObject({ isDragging: false, dragIndex: -1, draggedOverTagId: -1 })
    // A bind would have run its queries by now: the host's answers come in promise chains.
    await flushPromises()
    expect(view.db.prepare('SELECT COUNT(*) AS n FROM item_tags').get()).toEqual({ n: 1 })
  })

  test('reload-tags brings new tags; a failed load keeps the bar and says so', async () => {
    await mountView()
    insertTag(view.db, 'Delta', 4, '#888888')
    deliver('reload-tags')
    await eventually(() => expect(wrapper!.findAll('.tag-item')).toHaveLength(4))

    const sql = sqlHandlers(view.db)
    view.transport.on('plugin:sql|select', (args) => {
      if (String(args.query).includes('FROM tags')) throw 'database is locked'
      return sql.select(args)
    })
    view.tagBar.disposeTagBar()
    const shown: string[] = []
    await view.tagBar.initTagBar({ success: () => undefined, error: (text: string) => void shown.push(text) } as never)
    await eventually(() => expect(shown).toEqual(['tags failed']))
    expect(messages('error')).toContain('加载标签列表失败database is locked')
    expect(wrapper!.findAll('.tag-item')).toHaveLength(4)
  })
})
