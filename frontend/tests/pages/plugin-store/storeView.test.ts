import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import { NMessageProvider } from 'naive-ui'
import ButtonGroup from '@/pages/plugin-store/components/ButtonGroup.vue'
import StoreList from '@/pages/plugin-store/components/StoreList.vue'
import { currentLanguage } from '@/services/locale'
import { cleanupPluginSettings } from '@/pages/plugin-store/pluginSettingsView'
import {
  catalogueFailure,
  catalogueLoading,
  cataloguePlugins,
  detailActions,
  installedPlugins,
  localRowButton,
  pluginOperationStates,
  storeRowButton,
  type ButtonGroupAction,
} from '@/pages/plugin-store/state'
import type { PluginRecord } from '@/services/database/records'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const row = (version: string, enable: number): PluginRecord => ({
  id: 3,
  plugin_id: 'sample',
  plugin_name: 'Sample',
  version,
  use_location: '[]',
  platform: 'General',
  url: '',
  enable,
  description: null,
  install_time: 1,
})
const entry = (version: string) => ({ id: 'sample', name: 'Sample', version, platform: 'General', description: '', size: 1, branch: 'GA' })

beforeEach(() => {
  installedPlugins.value = []
  cataloguePlugins.value = []
  catalogueFailure.value = undefined
  pluginOperationStates.clear()
})

describe('the store list', () => {
  let wrapper: VueWrapper | undefined
  afterEach(() => wrapper?.unmount())

  test.each<[string, ReturnType<typeof entry>[], typeof catalogueFailure.value, string]>([
    ['a catalogue read and empty', [], undefined, '[no plugins]'],
    ['a store that could not be reached', [], 'unreachable', '[unreachable]'],
    ['an answer that is no catalogue', [], 'unreadable', '[unreadable]'],
    ['a later failure keeps the list it had', [entry('1.0')], 'unreachable', 'Sample'],
  ])('%s', async (_name, entries, failure, shown) => {
    currentLanguage.value.pages.pluginStore = {
      storeNoPluginHint: '[no plugins]',
      storeUnreachableHint: '[unreachable]',
      storeUnreadableHint: '[unreadable]',
    }
    catalogueLoading.value = false
    cataloguePlugins.value = entries
    catalogueFailure.value = failure
    wrapper = mount(defineComponent({ render: () => h(NMessageProvider, () => h(StoreList)) }))
    await nextTick()
    expect(wrapper.get('[data-list="store"]').text()).toContain(shown)
  })
})

describe('the button column of a row', () => {
  test.each<[string, PluginRecord | undefined, string | undefined, boolean, string, string | undefined]>([
    ['an operation runs', row('1.0', 1), '2.0', true, 'progress', 'progress'],
    ['the catalogue offers another version', row('1.0', 1), '1.0.0', false, 'update', 'update'],
    ['installed and current, enabled', row('1.0', 1), '1.0', false, 'installed', 'disable'],
    ['installed and current, disabled', row('1.0', 0), '1.0', false, 'installed', 'enable'],
    ['installed, not in the catalogue, disabled', row('1.0', 0), undefined, false, '', 'enable'],
    ['not installed', undefined, '1.0', false, 'install', undefined],
  ])('%s', (_name, installed, offered, running, storeButton, localButton) => {
    if (installed) installedPlugins.value = [installed]
    if (offered) cataloguePlugins.value = [entry(offered)]
    if (running) pluginOperationStates.set('sample', 'downloading')
    if (offered) expect(storeRowButton(entry(offered))).toBe(storeButton)
    if (installed) expect(localRowButton(installed)).toBe(localButton)
  })

  test('the local install mark shows on no row', () => {
    installedPlugins.value = [row('1.0', 1)]
    cataloguePlugins.value = [entry('1.0')]
    pluginOperationStates.set('local-file-install', 'unzipping')
    expect([storeRowButton(entry('1.0')), localRowButton(row('1.0', 1))]).toEqual(['installed', 'disable'])
  })
})

describe('the detail actions', () => {
  const shownKeys = (facts: Parameters<typeof detailActions>[0]) =>
    detailActions(facts, (key) => `[${key}]`, { update() {}, disable() {}, enable() {}, settings() {}, uninstall() {} })
      .filter((action) => action.show)
      .map((action) => `${action.label}${action.danger ? '!' : ''}`)

  test.each([
    ['an update comes first', { hasUpdate: true, enable: 1, hasSettings: true }, ['[updateBtn]', '[disableBtn]', '[settingsBtn]', '[unInstallBtn]!']],
    ['enabled, without update or settings', { hasUpdate: false, enable: 1, hasSettings: false }, ['[disableBtn]', '[unInstallBtn]!']],
    ['disabled with a settings view: no settings', { hasUpdate: false, enable: 0, hasSettings: true }, ['[enableBtn]', '[unInstallBtn]!']],
  ])('%s', (_name, facts, keys) => {
    expect(shownKeys(facts)).toEqual(keys)
  })
})

describe('ButtonGroup', () => {
  let wrapper: VueWrapper | undefined
  afterEach(() => wrapper?.unmount())

  function action(key: string, show = true, danger = false): ButtonGroupAction & { clicks: number } {
    const made = { key, label: key, show, danger, clicks: 0, onClick: () => void made.clicks++ }
    return made
  }

  const options = () => [...document.body.querySelectorAll<HTMLElement>('.group-option')]
  // The drop-down's leaving transition never ends here, so its state is read off the chevron.
  const expanded = () => document.querySelector('[data-action="more"]')?.getAttribute('aria-expanded')

  test('the first shown action is the main button; the chevron opens the others, an option runs and closes', async () => {
    const actions = [action('update', false), action('disable'), action('settings'), action('uninstall', true, true)]
    wrapper = mount(defineComponent({ render: () => h(ButtonGroup, { data: actions }) }), { attachTo: document.body })
    expect(wrapper.find('[data-action="disable"]').exists()).toBe(true)
    expect(options()).toEqual([])

    await wrapper.find('[data-action="more"]').trigger('click')
    await nextTick()
    expect(options().map((o) => [o.textContent?.trim(), o.classList.contains('danger')])).toEqual([
      ['settings', false],
      ['uninstall', true],
    ])
    options()[1].click()
    await nextTick()
    expect(actions[3].clicks).toBe(1)
    expect(expanded()).toBe('false')
  })

  test('a click elsewhere closes the drop-down, the chevron toggles it', async () => {
    wrapper = mount(defineComponent({ render: () => h(ButtonGroup, { data: [action('disable'), action('uninstall', true, true)] }) }), {
      attachTo: document.body,
    })
    const chevron = wrapper.find('[data-action="more"]')
    await chevron.trigger('click')
    await nextTick()
    expect([expanded(), options().length]).toEqual(['true', 1])
    document.body.click()
    await nextTick()
    expect(expanded()).toBe('false')
    await chevron.trigger('click')
    await nextTick()
    expect(expanded()).toBe('true')
    await chevron.trigger('click')
    await nextTick()
    expect(expanded()).toBe('false')
  })

  test('one shown action is a single button', () => {
    const only = action('uninstall', true, true)
    wrapper = mount(defineComponent({ render: () => h(ButtonGroup, { data: [action('update', false), only] }) }), { attachTo: document.body })
    expect(wrapper.find('[data-action="more"]').exists()).toBe(false)
    wrapper.find('[data-action="uninstall"]').trigger('click')
    expect(only.clicks).toBe(1)
  })
})

describe('cleanupPluginSettings', () => {
  test("unmounts the view's app, empties its container, and removes the plugin's head elements", () => {
    document.body.innerHTML = '<div id="plugin-settings-container-42"><p>view</p></div>'
    const container = document.getElementById('plugin-settings-container-42') as HTMLElement & { __vue_app__?: unknown }
    const unmount = vi.fn()
    container.__vue_app__ = { unmount }
    document.head.insertAdjacentHTML(
      'beforeend',
      '<link data-plugin="sample"><script data-plugin="sample"></script><link data-plugin="other"><style id="ocr-plugin-styles"></style>',
    )
    cleanupPluginSettings('sample')
    expect(unmount).toHaveBeenCalledOnce()
    expect(container.children).toHaveLength(0)
    expect([...document.head.querySelectorAll('[data-plugin]')].map((e) => e.getAttribute('data-plugin'))).toEqual(['other'])
    expect(document.getElementById('ocr-plugin-styles')).toBeNull()
  })
})
