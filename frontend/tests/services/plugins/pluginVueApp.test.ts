import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { defineComponent, h, onUnmounted } from 'vue'
import { flushPromises } from '@vue/test-utils'
import { useMessage, useThemeVars } from 'naive-ui'
import { FakeTransport } from '../../support/fakeTransport'

vi.mock('@/host/log', () => import('../../support/logSpy'))

const THEME_EVENT = 'vellumine-theme-changed'

let host: FakeTransport
let theme: typeof import('@/services/theme/themeRuntime')
let themes: typeof import('@/services/theme/themes')
let createPluginVueApp: typeof import('@/services/plugins/pluginVueApp')['createPluginVueApp']

// A plugin view that shows the kit's primary colour and uses the message service.
function pluginView(name: string, unmounted = vi.fn()) {
  const component = defineComponent({
    setup() {
      const vars = useThemeVars()
      useMessage()
      onUnmounted(unmounted)
      return () => h('span', { class: 'view' }, `${name} ${vars.value.primaryColor}`)
    },
  })
  return { component, unmounted }
}

function freshElement(): HTMLElement {
  const element = document.createElement('sample-tool-plugin-ui')
  document.body.replaceChildren(element)
  return element
}

const appOf = (element: Element) => (element as { __vue_app__?: unknown }).__vue_app__

// The first import compiles the modules and the component kit; later fresh copies reuse that work.
beforeAll(() => import('@/services/plugins/pluginVueApp'))

beforeEach(async () => {
  vi.resetModules()
  host = new FakeTransport('pluginView')
  ;(await import('@/host/transport')).setTransport(host)
  theme = await import('@/services/theme/themeRuntime')
  themes = await import('@/services/theme/themes')
  ;({ createPluginVueApp } = await import('@/services/plugins/pluginVueApp'))
  theme.themeColors.value = themes.LIGHT_THEME.colors
})

async function switchTheme(colors: typeof themes.LIGHT_THEME.colors) {
  theme.themeColors.value = colors
  host.deliver({ event: THEME_EVENT, windowLabel: 'settings', payload: null })
  await flushPromises()
}

describe('createPluginVueApp', () => {
  test("mounts the view in the program's theme and follows a theme switch", async () => {
    const element = freshElement()
    const { app } = createPluginVueApp(element, pluginView('first').component)
    await flushPromises()
    expect(appOf(element)).toBe(app)
    expect(element.querySelector('.view')?.textContent).toBe(`first ${themes.LIGHT_THEME.colors.universal.primary}`)
    await switchTheme(themes.BLUE_THEME.colors)
    expect(element.querySelector('.view')?.textContent).toBe(`first ${themes.BLUE_THEME.colors.universal.primary}`)
  })

  test('a second app on the same element replaces the first; one app and one listener remain', async () => {
    const element = freshElement()
    const first = pluginView('first')
    const replaced = createPluginVueApp(element, first.component)
    await flushPromises()
    const { app } = createPluginVueApp(element, pluginView('second').component)
    await flushPromises()
    expect(first.unmounted).toHaveBeenCalledOnce()
    // The first app's cleanup, late, leaves the second alone.
    replaced.cleanup()
    expect(appOf(element)).toBe(app)
    expect(element.querySelectorAll('.view')).toHaveLength(1)
    expect(element.querySelector('.view')?.textContent).toMatch(/^second /)
    expect(host.listenerCount(THEME_EVENT)).toBe(1)
  })

  test('after cleanup the element carries no app and a theme switch reaches nothing', async () => {
    const element = freshElement()
    const view = pluginView('first')
    const { cleanup } = createPluginVueApp(element, view.component)
    await flushPromises()
    cleanup()
    expect(view.unmounted).toHaveBeenCalledOnce()
    expect(appOf(element)).toBeUndefined()
    expect(element.innerHTML).toBe('')
    expect(host.listenerCount(THEME_EVENT)).toBe(0)
    await switchTheme(themes.BLUE_THEME.colors)
    expect(element.innerHTML).toBe('')
  })

  test('a cleanup before the theme listener is registered still removes it', async () => {
    let open = () => undefined as void
    const gate = new Promise<void>((resolve) => (open = resolve))
    const listen = host.listen.bind(host)
    host.listen = async (event, handler) => {
      await gate
      return listen(event, handler)
    }
    const element = freshElement()
    const { cleanup } = createPluginVueApp(element, pluginView('first').component)
    await flushPromises()
    cleanup()
    open()
    await flushPromises()
    expect(host.listenerCount(THEME_EVENT)).toBe(0)
  })
})
