import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { NMessageProvider } from 'naive-ui'
import { bindTag, freshHistory, insertItem, insertTag, type SqliteDatabase } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import type { FakeTransport } from '../../support/fakeTransport'
import { eventually } from '../../support/eventually'

vi.mock('@/host/log', () => import('../../support/logSpy'))

// Each label reads as its own key, so the messages name what was said.
const LABEL_KEYS = [
  'loadFailedMsg', 'deleteSuccessMsg', 'deleteFailedMsg', 'tageNameIsNullWarnMsg', 'saveSuccessMsg', 'saveFailedMsg',
  'editSuccessMsg', 'editFailedMsg', 'addTitle', 'editTitle', 'saveBtn', 'cancelBtn',
]
const LABELS: Record<string, string> = {
  ...Object.fromEntries(LABEL_KEYS.map((key) => [key, key])),
  bindDataHint: 'Entries: ',
  totalData: '{total} tags',
}

let db: SqliteDatabase
let host: FakeTransport

// The first import compiles the page; the fresh copies of each test reuse that work.
beforeAll(() => Promise.all([import('@/pages/tags/tagPageState'), import('@/pages/tags/TagsPage.vue')]))

beforeEach(() => clearLog())

const tagRows = () => db.prepare('SELECT id, name, color FROM tags ORDER BY id').all() as { id: number; name: string; color: string }[]
const reloads = () => host.emitted.filter((e) => e.event === 'reload-tags').length

/** The page state over a fresh history holding TAGS (name, colour), created in this order. */
async function tagPage(tags: [string, string][] = []) {
  const history = await freshHistory()
  db = history.db
  host = history.transport
  tags.forEach(([name, color], i) => insertTag(db, name, 100 + i, color))
  const said: [string, string][] = []
  const { createTagPageState } = await import('@/pages/tags/tagPageState')
  const page = createTagPageState({
    database: () => history.ClipboardDB.getInstance(),
    labels: () => LABELS,
    message: {
      success: (text) => said.push(['success', text]),
      error: (text) => said.push(['error', text]),
      warning: (text) => said.push(['warning', text]),
    },
    wait: async () => undefined,
  })
  await page.loadTagPageTags()
  const names = () => page.tagPageTags.value.map((tag) => tag.name)
  return { page, said, names }
}

describe('tag form', () => {
  test('a new tag is stored as typed, shown at the end, and announced', async () => {
    const { page, said, names } = await tagPage([['Work', '#111111']])
    page.toggleTagPanel()
    page.tagFormState.tagName = '  Home '
    page.tagFormState.tagColor = 'rgba(10, 20, 30, 1)'
    await page.saveTagForm()

    expect(tagRows().map(({ name, color }) => [name, color])).toEqual([['Work', '#111111'], ['  Home ', 'rgba(10, 20, 30, 1)']])
    expect(names()).toEqual(['Work', '  Home '])
    expect(said).toEqual([['success', 'saveSuccessMsg']])
    expect(page.tagPanelVisible.value).toBe(false)
    expect(page.tagFormState).toMatchObject({ isEdit: false, tagName: '', tagColor: 'rgba(128, 128, 128, 1)' })
    expect(reloads()).toBe(1)
  })

  test.each([
    ['a blank name is refused before the database', '   ', [['warning', 'tageNameIsNullWarnMsg']]],
    ['a taken name fails in the database', 'Work', [['error', 'saveFailedMsg']]],
  ])('%s', async (_name, tagName, expected) => {
    const { page, said, names } = await tagPage([['Work', '#111111']])
    page.toggleTagPanel()
    page.tagFormState.tagName = tagName
    await page.saveTagForm()

    expect(said).toEqual(expected)
    expect(tagRows()).toHaveLength(1)
    expect(names()).toEqual(['Work'])
    expect(page.tagPanelVisible.value).toBe(true)
    expect(page.tagFormState.tagName).toBe(tagName)
    expect(reloads()).toBe(0)
  })

  test('editing saves name and colour to the entry; a taken name keeps the form open', async () => {
    const { page, said } = await tagPage([['Work', '#111111'], ['Home', '#222222']])
    const [work] = page.tagPageTags.value
    page.editTagEntry(work, 0)
    expect(page.tagFormState).toMatchObject({ isEdit: true, currentTagId: work.id, tagId: work.id, index: 0, tagName: 'Work' })

    page.tagFormState.tagName = 'Home'
    await page.saveTagForm()
    expect(said).toEqual([['error', 'editFailedMsg']])
    expect(page.tagPanelVisible.value).toBe(true)

    page.tagFormState.tagName = 'Office'
    page.tagFormState.tagColor = '#ff0000'
    await page.saveTagForm()
    expect(said.at(-1)).toEqual(['success', 'editSuccessMsg'])
    expect(tagRows()[0]).toMatchObject({ name: 'Office', color: '#ff0000' })
    expect(page.tagPageTags.value[0]).toMatchObject({ id: work.id, name: 'Office', color: '#ff0000' })
    expect(page.tagPanelVisible.value).toBe(false)
    expect(reloads()).toBe(1)
  })

  test('the add icon turns an edit into a new tag', async () => {
    const { page, names } = await tagPage([['Work', '#111111']])
    page.editTagEntry(page.tagPageTags.value[0], 0)
    page.switchToAddMode()
    expect(page.tagPanelVisible.value).toBe(true)
    page.tagFormState.tagName = 'Later'
    await page.saveTagForm()
    expect(tagRows().map((row) => row.name)).toEqual(['Work', 'Later'])
    expect(names()).toEqual(['Work', 'Later'])
  })
})

describe('tag list', () => {
  test('deleting the tag open in the form closes the form and drops its bindings', async () => {
    const { page, said, names } = await tagPage([['Work', '#111111'], ['Home', '#222222']])
    const item = insertItem(db, { content: 'x', copy_time: 1 })
    const [work] = page.tagPageTags.value
    bindTag(db, item, work.id)
    page.editTagEntry(work, 0)

    await page.deleteTagEntry(work.id, 0)
    expect(said).toEqual([['success', 'deleteSuccessMsg']])
    expect(names()).toEqual(['Home'])
    expect(page.tagPanelVisible.value).toBe(false)
    expect(page.tagFormState.tagId).toBeNull()
    expect(db.prepare('SELECT COUNT(*) AS n FROM item_tags').get()).toEqual({ n: 0 })
    expect(reloads()).toBe(1)
  })

  test('clear-all empties the list and closes the dialog; a failure keeps both', async () => {
    const { page, said, names } = await tagPage([['Work', '#111111'], ['Home', '#222222']])
    page.clearDialogVisible.value = true
    db.exec('CREATE TRIGGER refuse BEFORE DELETE ON tags BEGIN SELECT RAISE(ABORT, \'locked\'); END')
    await page.clearAllTagEntries()
    expect(said).toEqual([['error', 'deleteFailedMsg']])
    expect(names()).toEqual(['Work', 'Home'])
    expect(page.clearDialogVisible.value).toBe(true)
    expect(reloads()).toBe(0)

    db.exec('DROP TRIGGER refuse')
    await page.clearAllTagEntries()
    expect(said.at(-1)).toEqual(['success', 'deleteSuccessMsg'])
    expect(names()).toEqual([])
    expect(tagRows()).toEqual([])
    expect(page.clearDialogVisible.value).toBe(false)
    expect(reloads()).toBe(1)
  })

  test('a search narrows what is shown; a shorter text keeps it narrow, the empty text reloads', async () => {
    const { page, names } = await tagPage([['Abacus', '#1'], ['crab', '#2'], ['apple', '#3'], ['Tools', '#4']])
    await page.filterTagEntries('ab')
    expect(names()).toEqual(['Abacus', 'crab'])
    await page.filterTagEntries('a')
    expect(names()).toEqual(['Abacus', 'crab'])
    await page.filterTagEntries('')
    expect(names()).toEqual(['Abacus', 'crab', 'apple', 'Tools'])
  })

  test('a failed load says so, logs, and leaves the list as it was', async () => {
    const { page, said, names } = await tagPage([['Work', '#111111']])
    db.exec('DROP TABLE item_tags')
    await page.loadTagPageTags()
    expect(said).toEqual([['error', 'loadFailedMsg']])
    expect(messages('error').some((m) => m.startsWith('标签页面加载失败：'))).toBe(true)
    expect(names()).toEqual(['Work'])
  })
})

describe('TagsPage', () => {
  let wrapper: VueWrapper | undefined

  afterEach(() => {
    wrapper?.unmount()
    wrapper = undefined
    document.body.innerHTML = ''
  })

  async function openPage(tags: [string, string][], animations = false) {
    const history = await freshHistory()
    Object.assign((await import('@/services/theme/themeRuntime')).animationSettings, { enabled: animations, duration: 20 })
    db = history.db
    host = history.transport.on('get_page_locale', ({ page }) => JSON.stringify(page === 'list' ? { searchHint: 'Search tags' } : {}))
    tags.forEach(([name, color], i) => insertTag(db, name, 100 + i, color))
    ;(await import('@/services/locale')).currentLanguage.value.pages.tags = LABELS
    const TagsPage = (await import('@/pages/tags/TagsPage.vue')).default
    wrapper = mount(defineComponent({ render: () => h(NMessageProvider, () => h(TagsPage)) }), { attachTo: document.body })
    await flushPromises()
    return wrapper
  }

  const entryTexts = () => wrapper!.findAll('.tag-entry .tag-text').map((e) => e.text())
  const total = () => wrapper!.get('[data-test="tag-total"]').text()

  test('binds made in the list window update the counts; the search narrows the total', async () => {
    await openPage([['Work', '#111111'], ['Home', '#222222']])
    expect(wrapper!.get('[data-test="tag-search"] input').attributes('placeholder')).toBe('Search tags')
    expect(entryTexts()).toEqual(['Work', 'Home'])
    expect(total()).toBe('2 tags')

    const [{ id: work }] = tagRows()
    bindTag(db, insertItem(db, { content: 'x', copy_time: 1 }), work)
    host.deliver({ event: 'update-bind-quantity', windowLabel: 'list', payload: null })
    await flushPromises()
    expect(entryTexts()).toEqual(['WorkEntries: 1', 'Home'])

    await wrapper!.get('[data-test="tag-search"] input').setValue('hom')
    await flushPromises()
    expect(total()).toBe('1 tags')

    wrapper!.unmount()
    wrapper = undefined
    expect(host.listenerCount('update-bind-quantity')).toBe(0)
  })

  test('a tag colour the colour reader does not know opens in the form, its name in the text colour', async () => {
    // Written into the shared database by another program.
    await openPage([['Red', 'red'], ['Clear', 'transparent'], ['Dark', '#111111']])
    const previewNameColour = async (index: number) => {
      await wrapper!.findAll('.tag-entry')[index].trigger('click')
      await flushPromises()
      return (wrapper!.get('.preview-strip-name').element as HTMLElement).style.color
    }
    expect(await previewNameColour(0)).toBe('var(--theme-universal-text)')
    expect(await previewNameColour(1)).toBe('var(--theme-universal-text)')
    expect(await previewNameColour(2)).toBe('rgba(255, 255, 255, 1)')
    expect(entryTexts()).toEqual(['Red', 'Clear', 'Dark'])
  })

  test('Save stays disabled for a blank name; Cancel leaves the entry as it was', async () => {
    await openPage([['Work', '#111111']])
    await wrapper!.get('.tag-entry').trigger('click')
    expect(wrapper!.get('[data-test="tag-form"]').classes()).toContain('shown')
    expect(wrapper!.get('.tag-entry').classes()).toContain('active')

    const name = wrapper!.get('[data-test="tag-name"] input')
    await name.setValue('  ')
    expect(wrapper!.get('[data-test="tag-save"]').attributes('disabled')).toBeDefined()
    await name.setValue('Renamed')
    await wrapper!.get('[data-test="tag-cancel"]').trigger('click')
    await flushPromises()
    expect(entryTexts()).toEqual(['Work'])
    expect(wrapper!.get('[data-test="tag-form"]').classes()).not.toContain('shown')
    expect(tagRows()[0].name).toBe('Work')
  })

  test('with animations on, entries leave once they have played out', async () => {
    await openPage([['Work', '#111111'], ['Home', '#222222'], ['Hobby', '#333333']], true)
    await wrapper!.get('[data-test="tag-search"] input').setValue('ho')
    await eventually(() => expect(entryTexts()).toEqual(['Home', 'Hobby']))

    await wrapper!.findAll('[data-test="tag-delete"]')[0].trigger('click')
    await eventually(() => expect(entryTexts()).toEqual(['Hobby']))
    expect(wrapper!.get('[data-test="tag-form"]').classes()).not.toContain('shown')
    expect(tagRows().map((row) => row.name)).toEqual(['Work', 'Hobby'])
    expect(reloads()).toBe(1)
  })
})
