import * as Vue from 'vue'
import * as naive from 'naive-ui'
import { FontAwesomeIcon } from '@fortawesome/vue-fontawesome'
import { currentLanguage } from '@/services/locale'
import { getItemContent, getItemFilePath } from '@/services/plugins/itemAccess'
import { createPluginVueApp } from '@/services/plugins/pluginVueApp'
import { getPluginThemeOverrides, themeColors } from '@/services/theme/themeRuntime'

/** What plugin pages find on the window object: the same libraries and state as the program's. */
export function setHostGlobals(): void {
  Object.assign(window, {
    Vue,
    naive,
    FontAwesomeIcon,
    getPluginThemeOverrides,
    themeColors,
    createPluginVueApp,
    getItemContent,
    getItemFilePath,
    currentLanguage,
  })
}
