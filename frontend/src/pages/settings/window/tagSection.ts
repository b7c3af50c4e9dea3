import {
  getBindTagBtnShowLocation,
  getEnableTag,
  getTagListLocation,
  setBindTagBtnShowLocation,
  setEnableTag,
  setTagListLocation,
} from '@/services/settings'
import type { SettingsValues } from '@/services/settings/settingsTable'
import { readSetting } from '../state/savePattern'
import { loadSection, type SettingControls } from '../state/settingControl'
import type { SettingsPageState } from '../state/settingsPageState'

// The list window's tags: on or off, where the cards' tag button sits and where the tag bar stacks.
// These controls announce first and commit afterwards.

export const UPDATE_TAG_SETTING_STATE = 'update-tag-setting-state'
export const UPDATE_TAG_LIST_LOCATION = 'update-tag-list-location'

export type TagKey = 'enableTag' | 'bindTagBtnShowLocation' | 'tagListLocation'

const tagStateEvent = (edited: Readonly<SettingsValues>) => ({
  name: UPDATE_TAG_SETTING_STATE,
  payload: { isShow: edited.enableTag, location: edited.bindTagBtnShowLocation },
})

export const TAG_CONTROLS: SettingControls<TagKey> = {
  enableTag: { store: setEnableTag, failureLog: '修改是否启用标签设置出错:', event: tagStateEvent },
  bindTagBtnShowLocation: {
    store: setBindTagBtnShowLocation,
    failureLog: '修改标签按钮显示位置设置出错:',
    onlyWhenChanged: true,
    event: tagStateEvent,
  },
  tagListLocation: {
    store: setTagListLocation,
    failureLog: '修改标签列表显示位置设置出错:',
    onlyWhenChanged: true,
    event: (edited) => ({ name: UPDATE_TAG_LIST_LOCATION, payload: { location: edited.tagListLocation } }),
  },
}

export function showTagSection(page: SettingsPageState): Promise<boolean> {
  return loadSection(page, '页面初始化失败：', async () => {
    await readSetting(page, 'enableTag', getEnableTag)
    await readSetting(page, 'bindTagBtnShowLocation', getBindTagBtnShowLocation)
    await readSetting(page, 'tagListLocation', getTagListLocation)
  })
}
