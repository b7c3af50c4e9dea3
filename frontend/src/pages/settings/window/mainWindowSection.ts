import {
  getAlwaysOnTop,
  getAutoGoToLatestData,
  getAutoHideWindow,
  getDisplayDetailTime,
  getDisplayThumbnailImage,
  getSearchModel,
  getWindowSize,
  setAlwaysOnTop,
  setAutoGoToLatestData,
  setAutoHideWindow,
  setDisplayDetailTime,
  setDisplayThumbnailImage,
  setSearchModel,
  setWindowSize,
} from '@/services/settings'
import { emit } from '@/host/event'
import { commitSetting, readSetting, runSave } from '../state/savePattern'
import { loadSection, type SettingControls } from '../state/settingControl'
import type { SettingsPageState } from '../state/settingsPageState'

// The list window's size and behaviour. These controls commit first and announce afterwards, so a
// failed announcement leaves them on the new value; always on top announces first.

export const UPDATE_WINDOW_SIZE = 'update-window-size'

export type MainWindowKey =
  | 'autoHideWindow'
  | 'alwaysOnTop'
  | 'autoGoToLatestData'
  | 'displayThumbnailImage'
  | 'displayDetailTime'
  | 'searchModel'

export const MAIN_WINDOW_CONTROLS: SettingControls<MainWindowKey> = {
  autoHideWindow: {
    store: setAutoHideWindow,
    failureLog: '修改自动隐藏窗口设置出错:',
    commitFirst: true,
    event: (edited) => ({ name: 'update-auto-hide-window', payload: { isAutoHide: edited.autoHideWindow } }),
  },
  alwaysOnTop: {
    store: setAlwaysOnTop,
    failureLog: '修改窗口置顶设置出错:',
    event: (edited) => ({ name: 'update-always-on-top', payload: { isTop: edited.alwaysOnTop } }),
  },
  autoGoToLatestData: {
    store: setAutoGoToLatestData,
    failureLog: '修改自动跳转到最新数据设置出错:',
    commitFirst: true,
    event: (edited) => ({ name: 'update-auto-go-to-latest-data', payload: { isGoToLatestData: edited.autoGoToLatestData } }),
  },
  displayThumbnailImage: {
    store: setDisplayThumbnailImage,
    failureLog: '修改是否显示图片缩略图设置出错:',
    commitFirst: true,
    event: (edited) => ({
      name: 'update-display-thumbnail-image',
      payload: { displayThumbnailImage: edited.displayThumbnailImage },
    }),
  },
  displayDetailTime: {
    store: setDisplayDetailTime,
    failureLog: '修改是否显示详细时间设置出错:',
    commitFirst: true,
    event: (edited) => ({ name: 'update-display-detail-time', payload: { displayDetailTime: edited.displayDetailTime } }),
  },
  searchModel: {
    store: setSearchModel,
    failureLog: '修改搜索模式出错:',
    commitFirst: true,
    event: (edited) => ({ name: 'update-search-model', payload: { searchModel: edited.searchModel } }),
  },
}

export function showMainWindowSection(page: SettingsPageState): Promise<boolean> {
  return loadSection(page, '页面初始化失败：', async () => {
    const size = await getWindowSize()
    commitSetting(page, 'windowWidth', size.width)
    commitSetting(page, 'windowHeight', size.height)
    await readSetting(page, 'autoHideWindow', getAutoHideWindow)
    await readSetting(page, 'alwaysOnTop', getAlwaysOnTop)
    await readSetting(page, 'displayThumbnailImage', getDisplayThumbnailImage)
    await readSetting(page, 'autoGoToLatestData', getAutoGoToLatestData)
    await readSetting(page, 'displayDetailTime', getDisplayDetailTime)
    await readSetting(page, 'searchModel', getSearchModel)
  })
}

/** The save icon shows while either size field differs from the saved pair. */
export function windowSizeEdited(page: SettingsPageState): boolean {
  const { editedSettings: edited, savedSettings: saved } = page
  return edited.windowWidth !== saved.windowWidth || edited.windowHeight !== saved.windowHeight
}

/** The save icon: both sizes together, committed, then announced. */
export function saveWindowSize(page: SettingsPageState): Promise<boolean> {
  const width = page.editedSettings.windowWidth
  const height = page.editedSettings.windowHeight
  return runSave(page, {
    failureLog: '修改窗口大小设置出错:',
    keys: ['windowWidth', 'windowHeight'],
    steps: async () => {
      await setWindowSize(width, height)
      commitSetting(page, 'windowWidth', width)
      commitSetting(page, 'windowHeight', height)
      await emit(UPDATE_WINDOW_SIZE, { width, height })
    },
  })
}
