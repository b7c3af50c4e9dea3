import type { Component } from 'vue'
import type { SectionKey } from '../state/settingsPageState'
import GeneralSettings from './GeneralSettings.vue'
import MainWindowSettings from './MainWindowSettings.vue'
import ShortcutSettings from './ShortcutSettings.vue'
import StorageSettings from './StorageSettings.vue'
import TagSettings from './TagSettings.vue'
import ThemeSettings from './ThemeSettings.vue'
import UpdateSettings from './UpdateSettings.vue'

/**
 * The component of each section, by its menu key; the menu's order is CONSTANTS.MENU.OPTIONS. A
 * section takes the page state with useSettingsPage(), reads its keys into both copies when it is
 * mounted (readSetting) and saves through saveSetting or runSave (state/savePattern.ts).
 */
export const SETTINGS_SECTIONS: Record<SectionKey, Component> = {
  general: GeneralSettings,
  mw: MainWindowSettings,
  tags: TagSettings,
  themes: ThemeSettings,
  updater: UpdateSettings,
  storage: StorageSettings,
  shortcut: ShortcutSettings,
}
