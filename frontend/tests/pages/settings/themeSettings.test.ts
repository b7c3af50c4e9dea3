import { beforeEach, describe, expect, test, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { setTransport } from '@/host/transport'
import ThemeSettings from '@/pages/settings/sections/ThemeSettings.vue'
import { createSettingsPageState, SETTINGS_PAGE_STATE, type SettingsPageState } from '@/pages/settings/state/settingsPageState'
import {
  changeAnimationSpeed,
  changeBackgroundEffect,
  showThemeSection,
  toggleAnimationEffects,
} from '@/pages/settings/themes/themeSection'
import { BUILT_IN_THEMES, CUSTOM_THEME_DEFAULT, DARK_THEME, type Theme } from '@/services/theme'
import { currentThemeId, listenThemeEvents, themeColors, themeList } from '@/services/theme/themeRuntime'
import { openThemeEditorWindow } from '@/services/window/WindowService'
import { FakeTransport } from '../../support/fakeTransport'
import { files, resetDataFolder, serveStores, storeValue } from '../../support/fakeDataFolder'
import { clearLog, messages } from '../../support/logSpy'
import { eventually } from '../../support/eventually'

vi.mock('@/host/fs', () => import('../../support/fakeDataFolder'))
vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/services/window/WindowService', () => ({ openThemeEditorWindow: vi.fn(async () => undefined) }))

let host: FakeTransport
let said: string[]
let writes: [string, unknown][]

const LABELS = { saveFailedMsg: 'saveFailedMsg', initFailedHint: 'initFailedHint' }

function settingsPage() {
  return createSettingsPageState({ message: { error: (text) => said.push(text) }, labels: () => LABELS })
}

const sent = () => host.emitted.filter((e) => e.event === 'update-animation-effect').map((e) => e.payload)
const durationVariable = () => document.documentElement.style.getPropertyValue('--animation-duration')

beforeEach(() => {
  resetDataFolder()
  clearLog()
  document.documentElement.removeAttribute('style')
  host = new FakeTransport('settings')
  serveStores(host)
  const store = host.handler('plugin:store|set')
  writes = []
  host.on('plugin:store|set', (args) => {
    writes.push([args.key as string, args.value])
    return store(args)
  })
  host.on('plugin:event|listen', () => 1)
  setTransport(host)
  said = []
})

async function openSection(stored: Record<string, unknown>): Promise<SettingsPageState> {
  files.set('settings.json', JSON.stringify(stored))
  const page = settingsPage()
  await showThemeSection(page)
  writes.length = 0
  return page
}

type Step = ['toggle', boolean] | ['speed', string] | ['effect', string]

// The control writes its value into the edited copy before it calls its operation.
async function act(page: SettingsPageState, [control, value]: Step): Promise<void> {
  if (control === 'toggle') {
    page.editedSettings.enableAnimationEffects = value
    await toggleAnimationEffects(page, value)
  } else if (control === 'speed') {
    page.editedSettings.animationSpeedLevel = value
    await changeAnimationSpeed(page, value)
  } else {
    page.editedSettings.backgroundAnimationEffect = value
    await changeBackgroundEffect(page, value)
  }
}

const event = (isEnable: boolean, duration: number, backgroundAnimationEffect: string) => ({ isEnable, duration, backgroundAnimationEffect })

describe('the animation controls', () => {
  test.each<[string, Record<string, unknown>, Step[], object[], [string, unknown][], string]>([
    ['switching off saves and sends duration 0', {}, [['toggle', false]],
      [event(false, 0, 'none')], [['enableAnimationEffects', false], ['animationDuration', 0]], '0ms'],
    ['switching on with the level "slow" saves and sends 500', { enableAnimationEffects: false, animationSpeedLevel: 'slow', animationDuration: 0 }, [['toggle', true]],
      [event(true, 500, 'none')], [['enableAnimationEffects', true], ['animationDuration', 500]], '500ms'],
    ['normal → fast, then an effect change sends 150', {}, [['speed', 'fast'], ['effect', 'orb']],
      [event(true, 150, 'none'), event(true, 150, 'orb')], [['animationDuration', 150], ['animationSpeedLevel', 'fast'], ['backgroundAnimationEffect', 'orb']], '150ms'],
    ['saved "slow" and only an effect change sends 500, the variable untouched', { animationSpeedLevel: 'slow' }, [['effect', 'aurora']],
      [event(true, 500, 'aurora')], [['backgroundAnimationEffect', 'aurora']], ''],
    ['the saved level again saves and sends nothing', { animationSpeedLevel: 'slow' }, [['speed', 'slow']], [], [], ''],
    ['the saved effect again saves and sends nothing', { backgroundAnimationEffect: 'star' }, [['effect', 'star']], [], [], ''],
    ['off and on again keeps the effect and brings back the saved level', { animationSpeedLevel: 'fast', backgroundAnimationEffect: 'ember' }, [['toggle', false], ['toggle', true]],
      [event(false, 0, 'ember'), event(true, 150, 'ember')],
      [['enableAnimationEffects', false], ['animationDuration', 0], ['enableAnimationEffects', true], ['animationDuration', 150]], '150ms'],
  ])('%s', async (_, stored, steps, events, saved, variable) => {
    const page = await openSection(stored)
    for (const step of steps) await act(page, step)
    expect(sent()).toEqual(events)
    expect(writes).toEqual(saved)
    expect(durationVariable()).toBe(variable)
    // Both copies agree with what was sent last.
    const last = events[events.length - 1] as ReturnType<typeof event> | undefined
    if (last) {
      for (const copy of [page.savedSettings, page.editedSettings]) {
        expect([copy.enableAnimationEffects, copy.animationDuration, copy.backgroundAnimationEffect]).toEqual([last.isEnable, last.duration, last.backgroundAnimationEffect])
      }
    }
    expect(page.isSavingSettings.value).toBe(false)
    expect(said).toEqual([])
  })

  test.each([
    ['a stored level with animations off', { enableAnimationEffects: false, animationSpeedLevel: 'slow' }, [false, 'slow', 0, 'none']],
    ['nothing stored', {}, [true, 'normal', 350, 'none']],
    ['empty texts', { animationSpeedLevel: '', backgroundAnimationEffect: '' }, [true, 'normal', 350, 'none']],
    ['an unknown level', { animationSpeedLevel: 'warp', backgroundAnimationEffect: 'orb' }, [true, 'warp', 350, 'orb']],
  ])('showing the section with %s', async (_, stored, expected) => {
    const page = await openSection(stored)
    for (const copy of [page.savedSettings, page.editedSettings]) {
      expect([copy.enableAnimationEffects, copy.animationSpeedLevel, copy.animationDuration, copy.backgroundAnimationEffect]).toEqual(expected)
    }
  })

  test('a store that cannot be read is logged and said; the controls keep their values', async () => {
    host.on('plugin:store|load', () => {
      throw 'permission denied'
    })
    const page = settingsPage()
    page.editedSettings.backgroundAnimationEffect = 'orb'
    await showThemeSection(page)
    expect(messages('error')).toEqual(['页面初始化失败：permission denied'])
    expect(said).toEqual(['initFailedHint'])
    expect(page.editedSettings.backgroundAnimationEffect).toBe('orb')
  })

  const failAt = (key: string) => {
    const set = host.handler('plugin:store|set')
    host.on('plugin:store|set', (args) => {
      if (args.key === key) throw 'disk full'
      return set(args)
    })
  }
  const failEvents = () => {
    host.emit = async () => {
      throw 'no windows'
    }
  }

  test.each<[string, () => void, Step, string, string, unknown, string]>([
    ['the switch, its flag', () => failAt('enableAnimationEffects'), ['toggle', false], '修改是否启用动画效果设置出错:disk full', 'enableAnimationEffects', true, '350ms'],
    ['the switch, its duration', () => failAt('animationDuration'), ['toggle', false], '修改是否启用动画效果设置出错:disk full', 'enableAnimationEffects', true, '350ms'],
    ['the speed, its level', () => failAt('animationSpeedLevel'), ['speed', 'slow'], '修改动画速度级别设置出错:disk full', 'animationSpeedLevel', 'normal', '350ms'],
    ['the effect', () => failAt('backgroundAnimationEffect'), ['effect', 'orb'], '修改背景动画效果设置出错:disk full', 'backgroundAnimationEffect', 'none', ''],
    // Committed before the broadcast failed: the control keeps the new value.
    ['the switch, its event', failEvents, ['toggle', false], '修改是否启用动画效果设置出错:no windows', 'enableAnimationEffects', false, '0ms'],
    ['the speed, its event', failEvents, ['speed', 'fast'], '修改动画速度级别设置出错:no windows', 'animationSpeedLevel', 'fast', '150ms'],
    ['the effect, its event', failEvents, ['effect', 'ember'], '修改背景动画效果设置出错:no windows', 'backgroundAnimationEffect', 'ember', ''],
  ])('a failure saving %s shows saveFailedMsg and the committed value', async (_, arrange, step, log, key, shown, variable) => {
    const page = await openSection({})
    arrange()
    await act(page, step)
    expect(said).toEqual(['saveFailedMsg'])
    expect(messages('error')).toEqual([log])
    expect(page.editedSettings[key as 'animationSpeedLevel']).toBe(shown)
    expect(page.editedSettings[key as 'animationSpeedLevel']).toBe(page.savedSettings[key as 'animationSpeedLevel'])
    expect(durationVariable()).toBe(variable)
    expect(page.isSavingSettings.value).toBe(false)
  })

  test('while a save runs the controls are busy', async () => {
    const page = await openSection({})
    let busy: boolean | undefined
    const set = host.handler('plugin:store|set')
    host.on('plugin:store|set', (args) => ((busy = page.isSavingSettings.value), set(args)))
    await act(page, ['effect', 'star'])
    expect(busy).toBe(true)
    expect(storeValue('settings.json', 'backgroundAnimationEffect')).toBe('star')
  })
})

describe('the section', () => {
  const custom: Theme = { ...CUSTOM_THEME_DEFAULT, colors: { ...CUSTOM_THEME_DEFAULT.colors, universal: { ...CUSTOM_THEME_DEFAULT.colors.universal, background: 'rgb(1, 2, 3)' } } }

  async function mountSection(stored: Record<string, unknown> = {}) {
    files.set('settings.json', JSON.stringify(stored))
    const page = settingsPage()
    // The custom record first, as a window may list it: its block still comes last.
    themeList.value = [custom, ...BUILT_IN_THEMES]
    const view = mount(ThemeSettings, { global: { provide: { [SETTINGS_PAGE_STATE as symbol]: page } }, attachTo: document.body })
    await eventually(() => expect(page.savedSettings.animationDuration).toBe(stored.enableAnimationEffects === false ? 0 : 350))
    await nextTick()
    return { view, page }
  }

  const blocks = (view: ReturnType<typeof mount>) => view.findAll('.theme-block')
  const selected = (view: ReturnType<typeof mount>) => view.findAll('.theme-selected').map((b) => b.attributes('data-theme'))

  beforeEach(() => {
    currentThemeId.value = 'light'
  })

  test('one block per theme, custom last, each drawn from its own colours; only the applied one outlined', async () => {
    const { view } = await mountSection()
    expect(blocks(view).map((b) => b.attributes('data-theme'))).toEqual(['light', 'dark', 'blue', 'pink', 'custom'])
    expect(selected(view)).toEqual(['light'])
    const dark = blocks(view)[1].element as HTMLElement
    expect(dark.style.getPropertyValue('--block-background')).toBe(DARK_THEME.colors.universal.background)
    expect(dark.style.getPropertyValue('--block-title')).toBe(DARK_THEME.colors.titleBar.backgroundColor)
    expect(blocks(view)[4].element.getAttribute('style')).toContain('--block-background: rgb(1, 2, 3)')
    // Built-in blocks carry a name bar; the custom one an edit button instead.
    expect(view.findAll('.theme-name')).toHaveLength(4)
    expect(blocks(view)[4].find('[data-control="editCustomTheme"]').exists()).toBe(true)
    view.unmount()
  })

  test('the outline follows a switch made in another window, without reloading', async () => {
    await listenThemeEvents()
    const { view } = await mountSection()
    host.deliver({ event: 'theme-changed', windowLabel: 'list', payload: 'pink' })
    await nextTick()
    expect(selected(view)).toEqual(['pink'])
    expect(themeColors.value).toEqual(BUILT_IN_THEMES[3].colors)
    view.unmount()
  })

  test('the custom block follows a custom theme the editor saved, without reloading', async () => {
    await listenThemeEvents()
    const { view } = await mountSection()
    const edited = { ...custom, colors: { ...custom.colors, universal: { ...custom.colors.universal, background: 'rgb(9, 8, 7)' } } }
    files.set('customTheme.json', JSON.stringify(edited))
    host.deliver({ event: 'reload-custom-theme', windowLabel: 'themeEditor', payload: null })
    await eventually(() => expect(blocks(view)[4].element.getAttribute('style')).toContain('--block-background: rgb(9, 8, 7)'))
    expect(blocks(view).map((b) => b.attributes('data-theme'))).toEqual(['light', 'dark', 'blue', 'pink', 'custom'])
    expect(selected(view)).toEqual(['light'])
    view.unmount()
  })

  test('a click on a block switches to it, also when it is already applied; the edit button only opens the editor', async () => {
    const { view } = await mountSection()
    const themeEvents = () => host.emitted.filter((e) => e.event === 'theme-changed').map((e) => e.payload)
    await blocks(view)[0].trigger('click')
    await blocks(view)[1].trigger('click')
    await eventually(() => expect(themeEvents()).toEqual(['light', 'dark']))
    expect(storeValue('settings.json', 'theme')).toBe('dark')

    await view.get('[data-control="editCustomTheme"]').trigger('click')
    expect(openThemeEditorWindow).toHaveBeenCalledTimes(1)
    await nextTick()
    expect(themeEvents()).toEqual(['light', 'dark'])
    expect(selected(view)).toEqual(['dark'])
    view.unmount()
  })

  test('while a save runs the switch and both selects spin and take no input', async () => {
    const { view, page } = await mountSection()
    page.isSavingSettings.value = true
    await nextTick()
    expect(view.get('[data-control="enableAnimationEffects"]').classes()).toContain('n-switch--loading')
    for (const control of ['animationSpeedLevel', 'backgroundAnimationEffect']) {
      expect(view.find(`[data-control="${control}"] .n-base-selection--disabled`).exists()).toBe(true)
      expect(view.find(`[data-control="${control}"] .n-base-loading`).exists()).toBe(true)
    }
    view.unmount()
  })

  test('the speed and effect rows show only while animations are on', async () => {
    const { view, page } = await mountSection({ enableAnimationEffects: false, backgroundAnimationEffect: 'orb' })
    expect(view.find('[data-control="animationSpeedLevel"]').exists()).toBe(false)
    expect(view.find('[data-control="backgroundAnimationEffect"]').exists()).toBe(false)
    page.editedSettings.enableAnimationEffects = true
    await nextTick()
    expect(view.find('[data-control="animationSpeedLevel"]').exists()).toBe(true)
    expect(view.find('[data-control="backgroundAnimationEffect"]').exists()).toBe(true)
    view.unmount()
  })
})
