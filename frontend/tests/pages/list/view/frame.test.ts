import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import { files as dataFiles } from '../../../support/fakeDataFolder'
import { insertItem } from '../../../support/historyHarness'
import { clearLog } from '../../../support/logSpy'
import { freshView, mountInMessages, shownMessages } from './viewHarness'
import { eventually } from '../../../support/eventually'

vi.mock('@/host/log', () => import('../../../support/logSpy'))

const T0 = Date.now()
let view: Awaited<ReturnType<typeof freshView>>
let wrapper: VueWrapper | undefined

beforeEach(async () => {
  clearLog()
  view = await freshView()
  dataFiles.set('settings.json', JSON.stringify({ enableTag: true, bindTagBtnShowLocation: 'top-right', tagListLocation: 'top-left' }))
  const rows: [string, string][] = [
    ['text', 'alpha note'],
    ['link', 'https://alpha.example/'],
    ['code', 'const beta = 2'],
    ['text', 'gamma'],
  ]
  rows.forEach(([type, content], i) => insertItem(view.db, { type, content, copy_time: T0 - (i + 1) * 1000 }))
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  view.tagBar.disposeTagBar()
})

async function mountView() {
  const { default: ListView } = await import('@/pages/list/components/ListView.vue')
  wrapper = mountInMessages(ListView)
  await view.state.loadItems()
  await view.tagBar.initTagBar({ success: () => undefined, error: () => undefined } as never)
  await eventually(() => expect(view.tagBar.tagSettings.isShow).toBe(true))
  return wrapper
}

/** The rows of a top-level entry's drop-down, opened by pointing at it: keys, "|" for dividers, "*" marking a check. */
async function dropDown(label: string): Promise<string[]> {
  const entry = wrapper!.findAll('.nav-entry').find((e) => e.text().startsWith(label))!
  await entry.trigger('mouseenter')
  const rows = entry.findAll('.nav-dropdown > *').map((row) =>
    row.classes().includes('nav-divider') ? '|' : `${row.attributes('data-key')}${row.find('svg.nav-check').exists() ? '*' : ''}`,
  )
  return rows
}

const shownContents = () => view.state.itemList.value.map((row) => row.content)

describe('the menu bar', () => {
  test('the data menu offers the tag manager only while tags are on', async () => {
    await mountView()
    expect(await dropDown('Data')).toEqual(['标签管理', '搜索', '|', '清空剪贴板'])
    view.transport.deliver({ event: 'update-tag-setting-state', windowLabel: 'settings', payload: { isShow: false, location: 'top-right' } })
    await eventually(async () => expect(await dropDown('Data')).toEqual(['搜索', '|', '清空剪贴板']))
  })

  test('choosing a theme switches it once and moves the check mark', async () => {
    const theme = await import('@/services/theme')
    await mountView()
    expect(await dropDown('Themes')).toEqual(['theme-light*', 'theme-dark', 'theme-blue', 'theme-pink'])
    await wrapper!.get('[data-key="theme-dark"]').trigger('click')
    await eventually(() => expect(theme.currentThemeId.value).toBe('dark'))
    expect(await dropDown('Themes')).toEqual(['theme-light', 'theme-dark*', 'theme-blue', 'theme-pink'])
    expect(view.transport.emitted.filter((e) => e.event === 'theme-changed')).toEqual([{ event: 'theme-changed', payload: 'dark' }])
  })

  test("help's update check is the user's: a release opens the updater window even in toast mode", async () => {
    const created: string[] = []
    view.transport
      .on('plugin:updater|check', () => ({ rid: 2, currentVersion: '0.3.0', version: '0.4.0', date: '', body: '', rawJson: {} }))
      .on('get_page_locale', () => JSON.stringify({ title: 'Update' }))
      .on('plugin:window|get_all_windows', () => ['list'])
      .on('plugin:webview|create_webview_window', ({ options }) => void created.push((options as { label: string }).label))
    await mountView()
    await dropDown('Help')
    await wrapper!.get('[data-key="检查更新"]').trigger('click')
    await eventually(() => expect(created).toEqual(['updater']))
    const { newVersionAvailable } = await import('@/services/UpdaterService')
    expect(newVersionAvailable.value).toBe(false)
  })

  test('leaving an entry closes its drop-down', async () => {
    await mountView()
    await dropDown('Help')
    const entry = wrapper!.findAll('.nav-entry').find((e) => e.text().startsWith('Help'))!
    await entry.trigger('mouseleave')
    expect(wrapper!.find('.nav-dropdown').exists()).toBe(false)
  })
})

describe('the search box', () => {
  test('typing, clearing and the type chips each reload the list under the filter', async () => {
    await mountView()
    expect(wrapper!.find('.search-box').exists()).toBe(false)
    await dropDown('Data')
    await wrapper!.get('[data-key="搜索"]').trigger('click')
    await eventually(() => expect(wrapper!.find('#search-input').exists()).toBe(true))
    expect(document.activeElement?.id).toBe('search-input')

    await wrapper!.get('#search-input').setValue('alpha')
    await eventually(() => expect(shownContents()).toEqual(['alpha note', 'https://alpha.example/']))

    const chip = (type: string) => wrapper!.get(`.type-chip[data-type="${type}"]`)
    await chip('link').trigger('click')
    await eventually(() => expect(shownContents()).toEqual(['https://alpha.example/']))
    expect(chip('link').classes()).toContain('selected')
    expect(chip('text').classes()).not.toContain('selected')

    await wrapper!.get('.n-base-clear__clear').trigger('click')
    await eventually(() => expect(view.state.searchFilter.content).toBe(''))
    await eventually(() => expect(shownContents()).toEqual(['https://alpha.example/']))
    await chip('text').trigger('click')
    await eventually(() => expect(shownContents()).toEqual(['alpha note', 'https://alpha.example/', 'gamma']))
    await chip('link').trigger('click')
    await eventually(() => expect(shownContents()).toEqual(['alpha note', 'gamma']))
    expect(view.state.searchFilter.selectTypes).toEqual(['text'])
  })
})

describe('the footer', () => {
  test('shows the total that matches, the watcher state, and clears the history after confirming', async () => {
    await mountView()
    const footer = () => wrapper!.get('.clipboard-footer')
    expect(footer().text()).toContain('4 entries')
    expect(footer().text()).toContain('Watching')
    // The harness turns animations off: the dot stands still, lit.
    expect(footer().find('.listening.active .dot').exists()).toBe(true)
    expect(footer().findAll('.ring')).toHaveLength(0)
    const { animationSettings } = await import('@/services/theme')
    animationSettings.enabled = true
    await eventually(() => expect(footer().findAll('.ring')).toHaveLength(2))
    animationSettings.enabled = false
    await eventually(() => expect(footer().findAll('.ring')).toHaveLength(0))
    animationSettings.enabled = true
    await eventually(() => expect(footer().findAll('.ring')).toHaveLength(2))

    view.state.listeningActive.value = false
    await eventually(() => expect(footer().text()).toContain('Stopped'))
    expect(footer().findAll('.ring')).toHaveLength(0)

    view.state.searchFilter.content = 'alpha'
    await view.state.loadItems()
    await eventually(() => expect(footer().text()).toContain('2 entries'))

    // The test DOM runs no leave transitions, so the dialog's state says whether it is shown.
    const { clearDataDialogVisible } = await import('@/pages/list/components/viewState')
    const dialog = () => [...document.querySelectorAll('.clear-data-dialog')].at(-1)
    const button = (text: string) => [...dialog()!.querySelectorAll('button')].find((b) => b.textContent?.includes(text))!
    await footer().get('.clear-icon').trigger('click')
    await eventually(() => expect(dialog()?.textContent).toContain('Everything goes'))
    button('Keep').click()
    await eventually(() => expect(clearDataDialogVisible.value).toBe(false))
    expect(view.db.prepare('SELECT COUNT(*) AS n FROM clipboard_items').get()).toEqual({ n: 4 })

    await footer().get('.clear-icon').trigger('click')
    await eventually(() => expect(clearDataDialogVisible.value).toBe(true))
    button('Clear').click()
    await eventually(() => expect(view.db.prepare('SELECT COUNT(*) AS n FROM clipboard_items').get()).toEqual({ n: 0 }))
    await eventually(() => expect(clearDataDialogVisible.value).toBe(false))
    expect(view.state.itemList.value).toEqual([])
    expect(shownMessages()).toContain('cleared')
  })
})
