import {
  getDataRetentionDays,
  getEnableImageSave,
  getImageBasePath,
  getMaxHistoryItems,
  setDataRetentionDays,
  setEnableImageSave,
  setMaxHistoryItems,
} from '@/services/settings'
import type { SettingsValues } from '@/services/settings/settingsTable'
import { readSetting } from '../state/savePattern'
import { loadSection, type SettingControls } from '../state/settingControl'
import type { SettingsPageState } from '../state/settingsPageState'
import { refreshLogUsage, type LogFolder } from './logFolder'

// How much history is kept, and whether copied images are saved. The native side reads the image
// keys when it saves an image, so they announce nothing.

export const UPDATE_DATA_HISTORY_RESTRICT = 'update-data-history-restrict'

export type StorageKey = 'maxHistoryItems' | 'dataRetentionDays' | 'enableImageSave'

const historyLimitsEvent = (edited: Readonly<SettingsValues>) => ({
  name: UPDATE_DATA_HISTORY_RESTRICT,
  payload: { maxHistoryItems: edited.maxHistoryItems, dataRetentionDays: edited.dataRetentionDays },
})

export const STORAGE_CONTROLS: SettingControls<StorageKey> = {
  maxHistoryItems: {
    store: setMaxHistoryItems,
    failureLog: '修改最大历史记录项数设置出错:',
    onlyWhenChanged: true,
    event: historyLimitsEvent,
  },
  dataRetentionDays: {
    store: setDataRetentionDays,
    failureLog: '修改数据保留天数设置出错:',
    onlyWhenChanged: true,
    event: historyLimitsEvent,
  },
  enableImageSave: { store: setEnableImageSave, failureLog: '修改是否保存图片设置出错:', onlyWhenChanged: true },
}

/** The log usage loads in the background; the four keys are read meanwhile. */
export function showStorageSection(page: SettingsPageState, log: LogFolder): Promise<boolean> {
  void refreshLogUsage(log)
  return loadSection(page, '存储设置页面初始化失败：', async () => {
    await readSetting(page, 'maxHistoryItems', getMaxHistoryItems)
    await readSetting(page, 'dataRetentionDays', getDataRetentionDays)
    await readSetting(page, 'imageBasePath', getImageBasePath)
    await readSetting(page, 'enableImageSave', getEnableImageSave)
  })
}
