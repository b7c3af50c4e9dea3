import { createApp, defineComponent, h, onMounted, onUnmounted, ref, type App, type Component } from 'vue'
import { NConfigProvider, NMessageProvider, type GlobalThemeOverrides } from 'naive-ui'
import { FontAwesomeIcon } from '@fortawesome/vue-fontawesome'
import { listen, type EventHandler } from '@/host/event'
import { getPluginThemeOverrides, PLUGIN_THEME_CHANGED } from '@/services/theme/themeRuntime'

// The app factory that plugin code finds on the window: a plugin's view inside the program's look.

export interface PluginVueApp {
  app: App
  /** Stops following the theme, unmounts the app and takes it off its element. */
  cleanup: () => void
}

type AppElement = Element & { __vue_app__?: App }

/** Listens to EVENT until the answered stop runs, also when it runs before the registration has completed. */
function listenUntilStopped(event: string, handler: EventHandler): () => void {
  let stopped = false
  let unlisten: (() => void) | undefined
  void listen(event, handler)
    .then((stop) => {
      if (stopped) stop()
      else unlisten = stop
    })
    .catch(() => undefined)
  return () => {
    stopped = true
    unlisten?.()
    unlisten = undefined
  }
}

/**
 * Mounts ROOT on ELEMENT inside the program's theme (the kit's overrides of the applied theme,
 * renewed on every `vellumine-theme-changed`) and its message provider. An app already on the
 * element is unmounted first, so one app remains.
 */
export function createPluginVueApp(element: Element, root: Component): PluginVueApp {
  const themeOverrides = ref<GlobalThemeOverrides>(getPluginThemeOverrides())
  let stopFollowingTheme: (() => void) | undefined
  const stopTheme = () => {
    stopFollowingTheme?.()
    stopFollowingTheme = undefined
  }

  const PluginAppRoot = defineComponent({
    name: 'PluginAppRoot',
    setup() {
      onMounted(() => {
        stopFollowingTheme = listenUntilStopped(PLUGIN_THEME_CHANGED, () => {
          themeOverrides.value = getPluginThemeOverrides()
        })
      })
      onUnmounted(stopTheme)
      return () => h(NConfigProvider, { themeOverrides: themeOverrides.value }, () => h(NMessageProvider, null, () => h(root)))
    },
  })

  const host = element as AppElement
  if (host.__vue_app__) {
    host.__vue_app__.unmount()
    delete host.__vue_app__
  }
  const app = createApp(PluginAppRoot)
  app.component('font-awesome-icon', FontAwesomeIcon)
  app.mount(host)
  host.__vue_app__ = app

  return {
    app,
    cleanup() {
      stopTheme()
      if (host.__vue_app__ !== app) return
      app.unmount()
      delete host.__vue_app__
    },
  }
}
