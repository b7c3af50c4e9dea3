import * as autostart from '@/host/autostart'
import { isMac } from '@/services/settings/environment'
import { getLanguages, getPowerOnSelfStart, getReplaceGlobalHotkey, setLanguages, setPowerOnSelfStart } from '@/services/settings'
import { changeLanguage as switchLanguage, currentLanguage, loadLanguageOptions, type LanguageOption } from '@/services/locale'
import { commitSetting, readSetting, runSave } from '../state/savePattern'
import { loadSection } from '../state/settingControl'
import type { SettingsPageState } from '../state/settingsPageState'
import { startSystemClipboardStateLoad } from './systemClipboardStatus'

/**
 * What the general section does each time it is shown: the language options, its three keys into
 * both copies, and, the first time in this window, the takeover status in the background.
 */
export async function showGeneralSection(page: SettingsPageState, languageOptions: LanguageOption[]): Promise<void> {
  const read = await loadSection(page, '页面初始化失败：', async () => {
    languageOptions.push(...(await loadLanguageOptions()))
    await readSetting(page, 'powerOnSelfStart', getPowerOnSelfStart)
    await readSetting(page, 'replaceGlobalHotkey', getReplaceGlobalHotkey)
    await readSetting(page, 'languages', getLanguages)
  })
  if (read && !isMac && !page.systemClipboard.statusLoaded) startSystemClipboardStateLoad(page)
}

/** Start at login: the setting, then the autostart entry where it differs. No event. */
export async function togglePowerOnSelfStart(page: SettingsPageState, on: boolean): Promise<void> {
  await runSave(page, {
    failureLog: '修改自启动设置出错:',
    keys: ['powerOnSelfStart'],
    steps: async () => {
      await setPowerOnSelfStart(on)
      if ((await autostart.isEnabled()) !== on) await (on ? autostart.enable() : autostart.disable())
      commitSetting(page, 'powerOnSelfStart', on)
    },
  })
}

/** The language select; choosing the saved language does nothing. */
export function changeLanguage(page: SettingsPageState, id: string): Promise<void> {
  return switchLanguage(id, page, {
    setLanguages,
    showError: (text) => page.message.error(text),
    currentLanguage,
  })
}
