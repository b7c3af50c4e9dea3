import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type DOMWrapper, type VueWrapper } from '@vue/test-utils'
import { createRouter, createWebHistory, RouterView, type Router } from 'vue-router'
import { NMessageProvider } from 'naive-ui'
import { freshHistory, insertItem, type SqliteDatabase } from '../../support/historyHarness'
import { clearLog } from '../../support/logSpy'
import type { FakeTransport } from '../../support/fakeTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const LABELS = { saveBtn: 'Save', resetBtn: 'Revert', saveSuccessMsg: 'Saved!', saveFailedMsg: 'Save failed!' }

let db: SqliteDatabase
let host: FakeTransport
let router: Router
let page: VueWrapper | undefined

beforeEach(() => {
  clearLog()
})

afterEach(() => {
  page?.unmount()
  page = undefined
  document.body.innerHTML = ''
})

/** The editor window at ADDRESS over a fresh history holding ROWS. */
async function openEditor(address: (ids: number[]) => string, rows: string[] = []) {
  const history = await freshHistory()
  db = history.db
  host = history.transport
  const ids = rows.map((content, i) => insertItem(db, { content, copy_time: 1000 + i }))
  ;(await import('@/services/locale')).currentLanguage.value.pages.itemEditor = LABELS
  const ItemEditorPage = (await import('@/pages/item-editor/ItemEditorPage.vue')).default
  router = createRouter({ history: createWebHistory(), routes: [{ path: '/item-editor', component: ItemEditorPage }] })
  await router.push(address(ids))
  const Window = defineComponent({ render: () => h(NMessageProvider, () => h(RouterView)) })
  page = mount(Window, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return ids
}

const area = () => page!.get<HTMLTextAreaElement>('[data-test="editor-text"]')
const numbers = () => page!.findAll('.line-number').map((n) => n.text())
const activeNumber = () => page!.get('.line-number.active').text()
const storedContent = (id: number) => db.prepare('SELECT content, chars FROM clipboard_items WHERE id = ?').get(id)
const updates = () => host.emitted.filter((e) => e.event === 'update-content').map((e) => e.payload)
const shown = () => document.body.textContent ?? ''

async function typeText(text: string) {
  await area().setValue(text)
  await flushPromises()
}

async function click(test: string) {
  await page!.get(`[data-test="${test}"]`).trigger('click')
  await flushPromises()
}

interface KeyCase {
  name: string
  text: string
  selection: [number, number]
  key: string
  /** What the browser itself does with the key, after the page's handler. */
  effect?: (el: HTMLTextAreaElement) => void
  expected: { text: string; caret: number; activeLine: string; numbers: number }
}

describe('editor keys', () => {
  test.each<KeyCase>([
    {
      name: 'Tab replaces a three-character selection with four blanks',
      text: 'abcdef',
      selection: [1, 4],
      key: 'Tab',
      expected: { text: 'a    ef', caret: 5, activeLine: '1', numbers: 1 },
    },
    {
      name: 'Tab at the caret on line 2',
      text: 'ab\ncd',
      selection: [3, 3],
      key: 'Tab',
      expected: { text: 'ab\n    cd', caret: 7, activeLine: '2', numbers: 2 },
    },
    {
      name: 'Enter at the end of line 3 adds line 4 and makes it active',
      text: 'one\ntwo\nthree',
      selection: [13, 13],
      key: 'Enter',
      effect: (el) => {
        el.value += '\n'
        el.setSelectionRange(14, 14)
        el.dispatchEvent(new Event('input'))
      },
      expected: { text: 'one\ntwo\nthree\n', caret: 14, activeLine: '4', numbers: 4 },
    },
    {
      name: 'an arrow key moves the active line once it has moved the caret',
      text: 'one\ntwo\nthree',
      selection: [13, 13],
      key: 'ArrowUp',
      effect: (el) => el.setSelectionRange(7, 7),
      expected: { text: 'one\ntwo\nthree', caret: 7, activeLine: '2', numbers: 3 },
    },
  ])('$name', async ({ text, selection, key, effect, expected }) => {
    await openEditor((ids) => `/item-editor?itemId=${ids[0]}`, [text])
    const el = area().element
    el.focus()
    el.setSelectionRange(...selection)
    const event = new KeyboardEvent('keydown', { key, cancelable: true })
    el.dispatchEvent(event)
    if (!event.defaultPrevented) effect?.(el)
    await new Promise((resolve) => setTimeout(resolve, 0))
    await flushPromises()

    expect(event.defaultPrevented).toBe(key === 'Tab')
    expect(el.value).toBe(expected.text)
    expect([el.selectionStart, el.selectionEnd]).toEqual([expected.caret, expected.caret])
    expect(activeNumber()).toBe(expected.activeLine)
    expect(numbers()).toEqual(Array.from({ length: expected.numbers }, (_, i) => String(i + 1)))
  })

  test('the line numbers follow the text area when it scrolls', async () => {
    await openEditor((ids) => `/item-editor?itemId=${ids[0]}`, [Array.from({ length: 200 }, (_, i) => `line ${i}`).join('\n')])
    const column = page!.get('[data-test="line-numbers"]').element as HTMLElement
    area().element.scrollTop = 300
    await area().trigger('scroll')
    expect(column.scrollTop).toBe(area().element.scrollTop)
    expect(numbers()).toHaveLength(200)
  })
})

describe('editing a row', () => {
  test('Save stores the text and tells the list; Reset then returns to the saved text', async () => {
    const [id] = await openEditor((ids) => `/item-editor?itemId=${ids[0]}`, ['first text'])
    expect(area().element.value).toBe('first text')

    await typeText('second text, longer')
    await click('save-button')
    expect(storedContent(id)).toEqual({ content: 'second text, longer', chars: 19 })
    expect(updates()).toEqual([{ itemId: id }])
    expect(shown()).toContain('Saved!')

    await typeText('scratch')
    await click('reset-button')
    expect(area().element.value).toBe('second text, longer')
  })

  test('a row deleted meanwhile is not reported as saved, and the edit stays', async () => {
    const [id] = await openEditor((ids) => `/item-editor?itemId=${ids[0]}`, ['kept'])
    db.prepare('DELETE FROM clipboard_items WHERE id = ?').run(id)
    await typeText('my edit')
    await click('save-button')
    expect(shown()).toContain('Save failed!')
    expect(shown()).not.toContain('Saved!')
    expect(updates()).toEqual([])
    expect(area().element.value).toBe('my edit')
  })

  test.each([
    ['no itemId', () => '/item-editor'],
    ['an itemId that is no number', () => '/item-editor?itemId=abc'],
    ['itemId 0', () => '/item-editor?itemId=0'],
    ['a row that does not exist', () => '/item-editor?itemId=999'],
  ])('%s leaves the editor empty, and Save fails', async (_name, address) => {
    await openEditor(address, ['some row'])
    expect(area().element.value).toBe('')
    expect(numbers()).toEqual(['1'])
    await click('save-button')
    expect(shown()).toContain('Save failed!')
    expect(updates()).toEqual([])
  })

  test('reload-editor switches to the other row, drops the unsaved edit and rewrites the address', async () => {
    const [first, second] = await openEditor((ids) => `/item-editor?itemId=${ids[0]}`, ['row one', 'row two'])
    await typeText('unsaved')
    const entriesBefore = window.history.length
    host.deliver({ event: 'reload-editor', windowLabel: 'list', payload: { itemId: second } })
    await flushPromises()
    expect(area().element.value).toBe('row two')
    expect(router.currentRoute.value.fullPath).toBe(`/item-editor?itemId=${second}`)
    expect(window.location.search).toBe(`?itemId=${second}`)
    expect(window.history.length).toBe(entriesBefore)

    await click('save-button')
    expect(updates()).toEqual([{ itemId: second }])
    expect(storedContent(first)).toMatchObject({ content: 'row one' })

    // A row that is gone leaves the previous text.
    host.deliver({ event: 'reload-editor', windowLabel: 'list', payload: { itemId: 999 } })
    await flushPromises()
    expect(area().element.value).toBe('row two')
  })

  test('the reload listener goes with the page', async () => {
    await openEditor((ids) => `/item-editor?itemId=${ids[0]}`, ['row'])
    expect(host.listenerCount('reload-editor')).toBe(1)
    page!.unmount()
    page = undefined
    expect(host.listenerCount('reload-editor')).toBe(0)
  })
})
