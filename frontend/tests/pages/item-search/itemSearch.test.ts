import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { setTransport } from '@/host/transport'
import { currentLanguage } from '@/services/locale'
import ItemSearchPage from '@/pages/item-search/ItemSearchPage.vue'
import {
  filterChips,
  hasActiveFilters,
  initialCriteria,
  resetPayload,
  searchPayload,
  type SearchCriteria,
  type SearchState,
} from '@/pages/item-search/searchCriteria'
import { FakeTransport } from '../../support/fakeTransport'

const LABELS = {
  searchHint: 'Search for...',
  exactMatch: 'Exact',
  typeText: 'Text',
  typeCode: 'Code',
  typeFile: 'Files',
  typeImage: 'Images',
  typeLink: 'Links',
  sortByTime: 'By time',
  sortByLength: 'By length',
  sortDesc: 'desc',
  sortAsc: 'asc',
  keywordLabel: 'Keyword',
  excludeLabel: 'Excluding',
  lengthLabel: 'Length',
  timeLabel: 'Time range',
}

const stateWith = (keyword = '', types: SearchState['types'] = [], criteria: Partial<SearchCriteria> = {}): SearchState => ({
  keyword,
  types,
  criteria: { ...initialCriteria(), ...criteria },
})

describe('search-update payload', () => {
  test.each<[string, SearchState, object]>([
    ['nothing changed', stateWith(), { text: '', types: [], exactMatch: false, sortField: 'time', sortOrder: 'desc' }],
    [
      'keyword and types in the order chosen, exact on',
      stateWith('needle', ['link', 'text'], { exactMatch: true }),
      { text: 'needle', types: ['link', 'text'], exactMatch: true, sortField: 'time', sortOrder: 'desc' },
    ],
    ['bounds of 0 are not sent', stateWith('', [], { minLength: 0, maxLength: 0 }), resetPayload()],
    [
      'a set minimum with a maximum of 0',
      stateWith('', [], { minLength: 5, maxLength: 0 }),
      { ...resetPayload(), minLength: 5 },
    ],
    ['an unreadable bound is not sent', stateWith('', [], { maxLength: NaN }), resetPayload()],
    [
      'exclude text, both times and length sort ascending',
      stateWith('', [], { excludeText: 'secret', startDate: 1_700_000_000_000, endDate: 1_700_000_600_000, sortValue: 'length-asc' }),
      { ...resetPayload(), excludeText: 'secret', startDate: 1_700_000_000_000, endDate: 1_700_000_600_000, sortField: 'length', sortOrder: 'asc' },
    ],
    [
      'only an end time, oldest first',
      stateWith('', [], { endDate: 1_700_000_600_000, sortValue: 'time-asc' }),
      { ...resetPayload(), endDate: 1_700_000_600_000, sortOrder: 'asc' },
    ],
  ])('%s', (_name, state, expected) => {
    // toStrictEqual: a field left out must be absent, not present and undefined.
    expect(searchPayload(state)).toStrictEqual(expected)
  })
})

describe('selected filters', () => {
  test.each<[string, SearchState, string[]]>([
    ['nothing set', stateWith(), []],
    ['a minimum of 0 alone', stateWith('', [], { minLength: 0 }), ['Length: 0~∞']],
    ['a maximum alone', stateWith('', [], { maxLength: 40 }), ['Length: 0~40']],
    [
      'everything, in the bar order',
      stateWith('kw', ['code', 'text'], {
        excludeText: 'x',
        minLength: 2,
        maxLength: 9,
        startDate: 1,
        exactMatch: true,
        sortValue: 'length-asc',
      }),
      ['Keyword: kw', 'Excluding: x', 'Code', 'Text', 'Length: 2~9', 'Time range', 'Exact', 'By length (asc)'],
    ],
  ])('%s', (_name, state, texts) => {
    expect(filterChips(state, LABELS).map((chip) => chip.text)).toEqual(texts)
    expect(hasActiveFilters(state)).toBe(texts.length > 0)
  })
})

describe('ItemSearchPage', () => {
  let host: FakeTransport
  let page: VueWrapper | undefined

  beforeEach(() => {
    host = new FakeTransport('itemSearch').on('plugin:window|close', () => null)
    setTransport(host)
    currentLanguage.value.pages.itemSearch = { ...LABELS, searchBtn: 'Search', clearSearchBtn: 'Clear', advancedOptions: 'More' }
  })

  afterEach(() => {
    page?.unmount()
    page = undefined
    document.body.innerHTML = ''
  })

  const open = async () => {
    page = mount(ItemSearchPage, { attachTo: document.body })
    await flushPromises()
    return page
  }
  const sent = () => host.emitted.filter((e) => e.event === 'search-update').map((e) => e.payload)
  const chipTexts = (wrapper: VueWrapper) => wrapper.findAll('[data-chip]').map((chip) => chip.text())
  const escape = async () => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
  }

  test('opens focused with no bar; typing, choosing and Search send the filter', async () => {
    const wrapper = await open()
    expect(document.activeElement?.id).toBe('search-input')
    expect(wrapper.find('[data-test="selected-filters"]').exists()).toBe(false)

    await wrapper.get('#search-input').setValue('report')
    await wrapper.get('[data-type="image"]').trigger('click')
    await wrapper.get('[data-type="text"]').trigger('click')
    expect(chipTexts(wrapper)).toEqual(['Keyword: report', 'Images', 'Text'])

    await wrapper.get('[data-test="search-button"]').trigger('click')
    await flushPromises()
    expect(sent()).toEqual([{ text: 'report', types: ['image', 'text'], exactMatch: false, sortField: 'time', sortOrder: 'desc' }])
    expect(host.calls.some((c) => c.cmd === 'plugin:window|close')).toBe(false)
  })

  test('emptying a length field drops its chip; closing a chip changes only the page', async () => {
    const wrapper = await open()
    await wrapper.get('[data-test="advanced-toggle"]').trigger('click')
    const min = wrapper.get('[data-test="min-length"] input')
    await min.setValue('0')
    await flushPromises()
    expect(chipTexts(wrapper)).toEqual(['Length: 0~∞'])
    await min.setValue('')
    await flushPromises()
    expect(wrapper.find('[data-test="selected-filters"]').exists()).toBe(false)

    await wrapper.get('#search-input').setValue('kw')
    await wrapper.get('[data-chip="keyword"] .n-tag__close').trigger('click')
    expect((wrapper.get('#search-input').element as HTMLInputElement).value).toBe('')
    expect(sent()).toEqual([])
  })

  test('Clear resets the page and sends the reset, keeping the advanced section as it was', async () => {
    const wrapper = await open()
    await wrapper.get('[data-test="advanced-toggle"]').trigger('click')
    await wrapper.get('#search-input').setValue('kw')
    await wrapper.get('[data-type="code"]').trigger('click')
    await wrapper.get('[data-test="exclude-input"] input').setValue('drop')

    await wrapper.get('[data-test="clear-button"]').trigger('click')
    await flushPromises()
    expect(sent()).toEqual([resetPayload()])
    expect(wrapper.find('[data-test="selected-filters"]').exists()).toBe(false)
    expect(wrapper.find('[data-test="advanced-section"]').exists()).toBe(true)
    expect((wrapper.get('[data-test="exclude-input"] input').element as HTMLInputElement).value).toBe('')
  })

  test('Escape sends the reset, then closes the window', async () => {
    const sentBeforeClose: unknown[][] = []
    host.on('plugin:window|close', () => (sentBeforeClose.push(sent()), null))
    const wrapper = await open()
    await wrapper.get('#search-input').setValue('kw')
    await escape()
    expect(sentBeforeClose).toEqual([[resetPayload()]])
    expect(host.calls.find((c) => c.cmd === 'plugin:window|close')?.args).toEqual({ label: 'itemSearch' })
  })

  test('leaving the page sends the reset and stops listening to keys', async () => {
    const wrapper = await open()
    await wrapper.get('#search-input').setValue('kw')
    wrapper.unmount()
    page = undefined
    await flushPromises()
    expect(sent()).toEqual([resetPayload()])
    await escape()
    expect(sent()).toHaveLength(1)
    expect(host.calls.some((c) => c.cmd === 'plugin:window|close')).toBe(false)
  })
})
