import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { FontAwesomeIcon } from '@fortawesome/vue-fontawesome'
import App from '@/App.vue'
import { imageViewer } from '@/plugins/imageViewer'
import { router } from '@/router'
import { initTheme } from '@/services/theme/themeRuntime'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'

/** Builds and mounts the window's application; a failure leaves the empty page, logged. */
export async function bootstrap(): Promise<void> {
  try {
    // The theme's variables are set before anything renders; initTheme never fails.
    await initTheme()
    const app = createApp(App)
    app.use(createPinia())
    app.use(router)
    app.use(imageViewer)
    app.component('font-awesome-icon', FontAwesomeIcon)
    app.mount('#app')
  } catch (e) {
    logError('程序初始化失败' + errorText(e))
  }
}
