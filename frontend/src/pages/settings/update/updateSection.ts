import {
  getAutoCheckUpdate,
  getAutoCheckUpdateInterval,
  getNewVersionAlertMode,
  getUpdateMode,
  setAutoCheckUpdate,
  setAutoCheckUpdateInterval,
  setNewVersionAlertMode,
  setUpdateMode,
} from '@/services/settings'
import { CONSTANTS } from '@/services/settings/constants'
import { UPDATE_AUTO_CHECK_UPDATE } from '@/services/UpdaterService'
import type { SettingsValues } from '@/services/settings/settingsTable'
import { readSetting } from '../state/savePattern'
import { loadSection, type SettingControls } from '../state/settingControl'
import type { SettingsPageState } from '../state/settingsPageState'

// When the program looks for updates and how it announces one. Every change tells the list
// window's update timer the whole current choice.

export type UpdateKey = 'autoCheckUpdate' | 'updateMode' | 'autoCheckUpdateInterval' | 'newVersionAlertMode'

const autoCheckEvent = (edited: Readonly<SettingsValues>) => ({
  name: UPDATE_AUTO_CHECK_UPDATE,
  payload: { isUpdate: edited.autoCheckUpdate, updateMode: edited.updateMode, interval: edited.autoCheckUpdateInterval },
})

export const UPDATE_CONTROLS: SettingControls<UpdateKey> = {
  autoCheckUpdate: { store: setAutoCheckUpdate, failureLog: '修改自动检查更新设置出错:', event: autoCheckEvent },
  updateMode: { store: setUpdateMode, failureLog: '修改更新模式设置出错:', onlyWhenChanged: true, event: autoCheckEvent },
  autoCheckUpdateInterval: {
    store: setAutoCheckUpdateInterval,
    failureLog: '修改自动检查更新间隔设置出错:',
    onlyWhenChanged: true,
    event: autoCheckEvent,
  },
  newVersionAlertMode: {
    store: setNewVersionAlertMode,
    failureLog: '修改新版本提示模式设置出错:',
    onlyWhenChanged: true,
    event: autoCheckEvent,
  },
}

export function showUpdateSection(page: SettingsPageState): Promise<boolean> {
  return loadSection(page, '页面初始化失败：', async () => {
    await readSetting(page, 'autoCheckUpdate', getAutoCheckUpdate)
    await readSetting(page, 'updateMode', getUpdateMode)
    await readSetting(page, 'autoCheckUpdateInterval', getAutoCheckUpdateInterval)
    await readSetting(page, 'newVersionAlertMode', getNewVersionAlertMode)
  })
}

/** The mode select shows only while automatic checks are on; the interval only in the timing mode. */
export function updateFieldsShown(edited: Readonly<SettingsValues>): { mode: boolean; interval: boolean } {
  const mode = edited.autoCheckUpdate
  return { mode, interval: mode && edited.updateMode === CONSTANTS.UPDATER.CHECK_MODE.TIMING }
}
