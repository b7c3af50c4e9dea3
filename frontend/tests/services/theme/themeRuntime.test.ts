import { beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { FakeTransport } from '../../support/fakeTransport'
import { files, resetDataFolder, savedJson, serveStores, writes } from '../../support/fakeDataFolder'
import { clearLog, messages } from '../../support/logSpy'
import { eventually } from '../../support/eventually'

vi.mock('@/host/fs', () => import('../../support/fakeDataFolder'))
vi.mock('@/host/path', () => import('../../support/fakeFolders'))
vi.mock('@/host/log', () => import('../../support/logSpy'))

type Runtime = typeof import('@/services/theme')

let host: FakeTransport

// Every window has its own runtime: a fresh module per test, in a window at PATH.
async function boot(path: string, settings: Record<string, unknown> = {}): Promise<Runtime> {
  window.history.replaceState(null, '', path)
  files.set('settings.json', JSON.stringify(settings))
  vi.resetModules()
  ;(await import('@/host/transport')).setTransport(host)
  const runtime = await import('@/services/theme')
  await runtime.initTheme()
  return runtime
}

const cssVariable = (name: string) => document.documentElement.style.getPropertyValue(name)

beforeEach(() => {
  resetDataFolder()
  clearLog()
  document.documentElement.removeAttribute('style')
  host = new FakeTransport('list')
  serveStores(host)
  setTransport(host)
})

describe('initTheme', () => {
  test('first start: the list window writes the custom default and every window lists five themes', async () => {
    const list = await boot('/list')
    expect(savedJson('customTheme.json')).toEqual(list.CUSTOM_THEME_DEFAULT)
    expect(files.get('customTheme.json')).toContain('"name":"自定义主题"')
    expect(list.themeList.value.map((theme) => theme.id)).toEqual(['light', 'dark', 'blue', 'pink', 'custom'])

    const settings = await boot('/settings')
    expect(settings.themeList.value.map((theme) => theme.id)).toEqual(['light', 'dark', 'blue', 'pink', 'custom'])
    expect(messages('info')).toContain('主题初始化完成')
  })

  test('a stored file missing a group or holding an unknown member is completed and keeps the member', async () => {
    const { DARK_THEME, CUSTOM_THEME_DEFAULT } = await import('@/services/theme/themes')
    const { editor: _, ...colours } = structuredClone(DARK_THEME.colors) as Record<string, any>
    colours.universal.glow = 'rgb(1,2,3)'
    colours.later = { shade: 'x' }
    files.set('customTheme.json', JSON.stringify({ colors: colours, extra: 1 }))
    document.documentElement.style.setProperty('--theme-editor-backgroundColor', 'before')
    const runtime = await boot('/list', { theme: 'custom' })

    const stored = savedJson('customTheme.json')
    expect(Object.keys(stored)).toEqual(['id', 'name', 'colors', 'extra'])
    expect(stored.colors.editor).toEqual(CUSTOM_THEME_DEFAULT.colors.editor)
    expect(stored.colors.universal.glow).toBe('rgb(1,2,3)')
    expect(stored.colors.later).toEqual({ shade: 'x' })
    expect(runtime.currentThemeId.value).toBe('custom')
    expect(cssVariable('--theme-universal-background')).toBe('rgba(20,20,20,1)')
    expect(cssVariable('--theme-editor-backgroundColor')).toBe('rgb(255,255,255)')
  })

  test.each([
    ['an unreadable colour', { universal: { textHint: 'nope' } }, 'universal', 'textHint'],
    ['an empty colour', { universal: { text: '' } }, 'universal', 'text'],
    ['a colour that is no text', { titleBar: { backgroundColor: 7 } }, 'titleBar', 'backgroundColor'],
    ['a group that is no object', { menuBar: 'blue' }, 'menuBar', 'background'],
  ])('%s is taken from the default, in every window', async (_, colors, group, key) => {
    const { CUSTOM_THEME_DEFAULT } = await import('@/services/theme/themes')
    const expected = (CUSTOM_THEME_DEFAULT.colors as any)[group][key]
    files.set('customTheme.json', JSON.stringify({ id: 'custom', name: 'x', colors }))
    const settings = await boot('/settings', { theme: 'custom' })
    expect((settings.themeList.value[4].colors as any)[group][key]).toBe(expected)
    expect(settings.currentThemeId.value).toBe('custom')

    await boot('/list', { theme: 'custom' })
    expect(savedJson('customTheme.json').colors[group][key]).toBe(expected)
    expect(savedJson('customTheme.json').name).toBe('x')
    expect(messages('error')).toEqual([])
  })

  // A start that rewrites the user's only copy can cut it short; a complete file is left alone.
  test.each([
    ['complete, as the program writes it', false, (text: string) => text],
    ['complete, laid out by hand', false, (text: string) => JSON.stringify(JSON.parse(text), null, 2)],
    ['missing a colour', true, (text: string) => text.replace('"primary":', '"was-primary":')],
  ])('a stored file %s is rewritten at start: %s', async (_, rewritten, shape) => {
    const { CUSTOM_THEME_DEFAULT } = await import('@/services/theme/themes')
    const text = shape(JSON.stringify(CUSTOM_THEME_DEFAULT))
    files.set('customTheme.json', text)
    await boot('/list', { theme: 'custom' })
    expect(writes.includes('customTheme.json')).toBe(rewritten)
    if (!rewritten) expect(files.get('customTheme.json')).toBe(text)
    else expect(savedJson('customTheme.json').colors.universal.primary).toBe(CUSTOM_THEME_DEFAULT.colors.universal.primary)
  })

  test('a stored id other than custom cannot take the place of a built-in theme', async () => {
    files.set('customTheme.json', JSON.stringify({ id: 'light', name: 'mine', colors: {} }))
    const runtime = await boot('/list')
    expect(runtime.themeList.value.map((theme) => theme.id)).toEqual(['light', 'dark', 'blue', 'pink', 'custom'])
    expect(savedJson('customTheme.json').id).toBe('custom')
  })

  test.each([
    ['not JSON', '{"colors": '],
    ['not an object', '[1, 2]'],
  ])('a stored file that is %s is kept aside by the list window and the default written', async (_, text) => {
    files.set('customTheme.json', text)
    const runtime = await boot('/list', { theme: 'custom' })

    const aside = [...files.keys()].filter((name) => name.startsWith('customTheme.json.corrupt-'))
    expect(aside).toHaveLength(1)
    expect(aside[0]).toMatch(/^customTheme\.json\.corrupt-\d{8}-\d{6}$/)
    expect(files.get(aside[0])).toBe(text)
    expect(savedJson('customTheme.json')).toEqual(runtime.CUSTOM_THEME_DEFAULT)
    expect(runtime.currentThemeId.value).toBe('custom')
    expect(messages('error')).toHaveLength(1)
    expect(messages('error')[0]).toContain(aside[0])
  })

  test('a second broken file is kept beside the first, never over it', async () => {
    const { CUSTOM_THEME_DEFAULT } = await import('@/services/theme/themes')
    vi.useFakeTimers({ now: new Date(2024, 4, 1, 9, 30, 12), toFake: ['Date'] })
    try {
      files.set('customTheme.json', 'first')
      await boot('/list')
      files.set('customTheme.json', 'second')
      await boot('/list')
    } finally {
      vi.useRealTimers()
    }
    expect(files.get('customTheme.json.corrupt-20240501-093012')).toBe('first')
    expect(files.get('customTheme.json.corrupt-20240501-093012-2')).toBe('second')
    expect(savedJson('customTheme.json')).toEqual(CUSTOM_THEME_DEFAULT)
  })

  test('another window leaves a malformed file as it is and shows the light theme, logged', async () => {
    files.set('customTheme.json', '{"colors": ')
    const runtime = await boot('/settings', { theme: 'dark' })
    expect(runtime.currentThemeId.value).toBe('light')
    expect(cssVariable('--theme-universal-text')).toBe('rgb(83,83,83)')
    expect(messages('error')).toHaveLength(1)
    expect(messages('error')[0]).toMatch(/^加载主题失败:/)
    expect(files.get('customTheme.json')).toBe('{"colors": ')
  })

  test('a window other than the list does not create the file, and without it shows the light theme', async () => {
    const runtime = await boot('/settings', { theme: 'dark' })
    expect(files.has('customTheme.json')).toBe(false)
    expect(runtime.currentThemeId.value).toBe('light')
    expect(runtime.themeList.value).toHaveLength(4)
  })

  test('colours become CSS variables, the scrollbars faded', async () => {
    await boot('/list', { theme: 'pink' })
    expect(cssVariable('--theme-titleBar-backgroundColor')).toBe('rgb(245,225,235)')
    expect(cssVariable('--theme-button-error-hoverTextColor')).toBe('rgb(255,255,255)')
    expect(cssVariable('--theme-scrollbar')).toBe('rgba(153, 51, 102, 0.3)')
    expect(cssVariable('--theme-scrollbar-hover')).toBe('rgba(153, 51, 102, 0.5)')
  })
})

describe('switching between windows', () => {
  test('a switch applies here, stores the setting and tells the others; its own event is ignored', async () => {
    const runtime = await boot('/list')
    await runtime.listenThemeEvents()
    await runtime.switchTheme('dark')

    expect(runtime.currentThemeId.value).toBe('dark')
    expect(await (await import('@/services/settings')).getTheme()).toBe('dark')
    // theme-changed and its own vellumine-theme-changed only: the echo of its event changed nothing.
    expect(host.emitted.map((e) => [e.event, e.payload])).toEqual([
      ['theme-changed', 'dark'],
      ['vellumine-theme-changed', null],
    ])
    expect(messages('info')).toContain('主题已切换为:dark')
  })

  test('another window applies an announced theme and re-announces it to plugin pages', async () => {
    const runtime = await boot('/list')
    await runtime.listenThemeEvents()
    host.deliver({ event: 'theme-changed', windowLabel: 'settings', payload: 'blue' })
    host.deliver({ event: 'theme-changed', windowLabel: 'settings', payload: 'green' })

    expect(runtime.currentThemeId.value).toBe('blue')
    expect(cssVariable('--theme-universal-primary')).toBe('rgba(41,98,255,1)')
    expect(host.emitted.map((e) => e.event)).toEqual(['vellumine-theme-changed'])
  })

  test('an unknown id is logged and changes nothing', async () => {
    const runtime = await boot('/list')
    await runtime.switchTheme('green')
    expect(runtime.currentThemeId.value).toBe('light')
    expect(messages('error')).toEqual(['找不到主题:green'])
    expect(host.emitted).toEqual([])
  })

  test('a saved custom theme replaces the record; the colours change only while custom is applied', async () => {
    const runtime = await boot('/list', { theme: 'dark' })
    await runtime.listenThemeEvents()
    const edited = structuredClone(runtime.CUSTOM_THEME_DEFAULT.colors)
    edited.universal.primary = 'rgb(1,2,3)'
    await runtime.saveCustomTheme(edited)
    host.deliver({ event: 'reload-custom-theme', windowLabel: 'themeEditor', payload: null })
    await eventually(() => expect(runtime.themeList.value[4].colors.universal.primary).toBe('rgb(1,2,3)'))
    expect(runtime.themeList.value).toHaveLength(5)
    expect(runtime.currentThemeId.value).toBe('dark')
    expect(cssVariable('--theme-universal-primary')).toBe('rgba(90,90,90,1)')

    await runtime.switchTheme('custom')
    expect(cssVariable('--theme-universal-primary')).toBe('rgb(1,2,3)')
  })
})

describe('animation settings', () => {
  test.each([
    ['stored values', { enableAnimationEffects: false, animationDuration: 0, backgroundAnimationEffect: 'orb' }, false, 0, 'orb', '0ms'],
    ['defaults', {}, true, 350, 'none', '350ms'],
  ])('%s', async (_, settings, enabled, duration, effect, variable) => {
    const runtime = await boot('/tags', settings)
    await runtime.initAnimationSettings()
    expect({ ...runtime.animationSettings }).toEqual({ enabled, duration, backgroundAnimationEffect: effect })
    expect(cssVariable('--animation-duration')).toBe(variable)
  })

  test('follows update-animation-effect until the listener is stopped', async () => {
    const runtime = await boot('/tags')
    await runtime.initAnimationSettings()
    const change = (duration: number) =>
      host.deliver({
        event: 'update-animation-effect',
        windowLabel: 'settings',
        payload: { isEnable: true, duration, backgroundAnimationEffect: 'ember' },
      })
    change(150)
    expect(runtime.animationSettings.duration).toBe(150)
    expect(cssVariable('--animation-duration')).toBe('150ms')
    runtime.stopAnimationListener()
    change(500)
    expect(runtime.animationSettings.duration).toBe(150)
  })

  test('a failing store is logged and leaves the initial values', async () => {
    const runtime = await boot('/list')
    host.on('plugin:store|load', () => {
      throw 'store unavailable'
    })
    await runtime.initAnimationSettings()
    expect(messages('error')).toEqual(['动画效果配置初始化失败store unavailable'])
    expect(runtime.animationSettings.duration).toBe(300)
    expect(cssVariable('--animation-duration')).toBe('')
  })
})

describe('component kit overrides', () => {
  test('built from the applied colours; empty without the universal group', async () => {
    const runtime = await boot('/list', { theme: 'blue' })
    const overrides = runtime.getPluginThemeOverrides() as Record<string, any>
    expect(overrides.common.boxShadow1).toBe('0 0 5px 1px rgba(41, 98, 255, 0.1)')
    expect(Object.keys(overrides.Button)).toHaveLength(75)
    expect(overrides.Button.textColorGhostHoverPrimary).toBe('rgba(255,255,255,1)')
    expect(overrides.Button.borderDisabledError).toBe('1px solid rgba(255,255,255,0.5)')
    expect(overrides.Scrollbar.color).toBe('rgba(24, 51, 93, 0.3)')
    expect(overrides.Select.peers.InternalSelectMenu.optionColorActive).toBe('rgb(197,209,228)')
    expect(overrides.Popselect.peers.InternalSelectMenu).not.toHaveProperty('color')

    runtime.themeColors.value = {} as never
    expect(runtime.getPluginThemeOverrides()).toEqual({})
  })
})
