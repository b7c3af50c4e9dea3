import { BaseDirectory, exists, readFile } from '@/host/fs'
import { updateCurrentLocale } from '@/host/locale'
import { appLocalDataDir, sep } from '@/host/path'
import { load, type Store } from '@/host/store'
import { logInfo } from '@/utils/quietLog'
import { utf8Decoder } from './environment'
import { SETTING_DEFINITIONS, SETTING_KEY_ORDER, settingValue, type SettingKey, type SettingsValues } from './settingsTable'

// The user's settings in settings.json. Nothing is cached: every getter reads the store when it is
// called, so what another window wrote is seen at the next call. Store failures reject to the caller.

export const SETTINGS_FILE = 'settings.json'

/** The store with empty defaults and automatic saving: setters never save themselves. */
export function settingsStore(): Promise<Store> {
  return load(SETTINGS_FILE, { defaults: {}, autoSave: true })
}

function getter<K extends SettingKey>(key: K): () => Promise<SettingsValues[K]> {
  return async () => settingValue(key, await (await settingsStore()).get(key))
}

function setter<K extends SettingKey>(key: K): (value: SettingsValues[K]) => Promise<void> {
  return async (value) => {
    logInfo(SETTING_DEFINITIONS[key].logText + String(value))
    await (await settingsStore()).set(key, value)
  }
}

export const getTheme = getter('theme')
export const getPowerOnSelfStart = getter('powerOnSelfStart')
export const getReplaceGlobalHotkey = getter('replaceGlobalHotkey')
export const getLanguages = getter('languages')
export const getMaxHistoryItems = getter('maxHistoryItems')
export const getDataRetentionDays = getter('dataRetentionDays')
export const getAutoCheckUpdate = getter('autoCheckUpdate')
export const getUpdateMode = getter('updateMode')
export const getAutoCheckUpdateInterval = getter('autoCheckUpdateInterval')
export const getEnableTag = getter('enableTag')
export const getBindTagBtnShowLocation = getter('bindTagBtnShowLocation')
export const getAutoHideWindow = getter('autoHideWindow')
export const getAlwaysOnTop = getter('alwaysOnTop')
export const getNewVersionAlertMode = getter('newVersionAlertMode')
export const getEnableAnimationEffects = getter('enableAnimationEffects')
export const getAnimationDuration = getter('animationDuration')
export const getAnimationSpeedLevel = getter('animationSpeedLevel')
export const getAutoGoToLatestData = getter('autoGoToLatestData')
export const getTagListLocation = getter('tagListLocation')
export const getDisplayThumbnailImage = getter('displayThumbnailImage')
export const getImageBasePath = getter('imageBasePath')
export const getEnableImageSave = getter('enableImageSave')
export const getPluginPath = getter('pluginPath')
export const getDisplayDetailTime = getter('displayDetailTime')
export const getBackgroundAnimationEffect = getter('backgroundAnimationEffect')
export const getSearchModel = getter('searchModel')

/** Both size keys from one opening of the store, in logical pixels. */
export async function getWindowSize(): Promise<{ width: number; height: number }> {
  const store = await settingsStore()
  return {
    width: settingValue('windowWidth', await store.get('windowWidth')),
    height: settingValue('windowHeight', await store.get('windowHeight')),
  }
}

export const setTheme = setter('theme')
export const setPowerOnSelfStart = setter('powerOnSelfStart')
export const setReplaceGlobalHotkey = setter('replaceGlobalHotkey')
export const setMaxHistoryItems = setter('maxHistoryItems')
export const setDataRetentionDays = setter('dataRetentionDays')
export const setAutoCheckUpdate = setter('autoCheckUpdate')
export const setUpdateMode = setter('updateMode')
export const setAutoCheckUpdateInterval = setter('autoCheckUpdateInterval')
export const setEnableTag = setter('enableTag')
export const setBindTagBtnShowLocation = setter('bindTagBtnShowLocation')
export const setAutoHideWindow = setter('autoHideWindow')
export const setAlwaysOnTop = setter('alwaysOnTop')
export const setNewVersionAlertMode = setter('newVersionAlertMode')
export const setEnableAnimationEffects = setter('enableAnimationEffects')
export const setAnimationDuration = setter('animationDuration')
export const setAnimationSpeedLevel = setter('animationSpeedLevel')
export const setAutoGoToLatestData = setter('autoGoToLatestData')
export const setTagListLocation = setter('tagListLocation')
export const setDisplayThumbnailImage = setter('displayThumbnailImage')
export const setImageBasePath = setter('imageBasePath')
export const setEnableImageSave = setter('enableImageSave')
export const setDisplayDetailTime = setter('displayDetailTime')
export const setBackgroundAnimationEffect = setter('backgroundAnimationEffect')
export const setSearchModel = setter('searchModel')

const storeLanguage = setter('languages')

/** Stores the language, then makes it the host's language (which rebuilds the tray menu). */
export async function setLanguages(languages: string): Promise<void> {
  await storeLanguage(languages)
  await updateCurrentLocale(languages)
}

export async function setWindowSize(width: number, height: number): Promise<void> {
  logInfo(`保存窗口大小: {width:${width}, height:${height}}`)
  const store = await settingsStore()
  await store.set('windowWidth', width)
  await store.set('windowHeight', height)
}

// The two folder keys start under the local-data folder; the host's separator joins them, since
// the native side reads these paths as they stand.
async function firstStartValue(key: SettingKey, localDataDir: () => Promise<string>): Promise<unknown> {
  if (key === 'imageBasePath') return `${await localDataDir()}${sep()}images`
  if (key === 'pluginPath') return `${await localDataDir()}${sep()}plugins`
  return SETTING_DEFINITIONS[key].default
}

/**
 * Writes every key the file does not mention yet with its default, then saves. Only the list
 * window runs it, on a first start or after a version change.
 */
export async function initSettings(): Promise<void> {
  logInfo('初始化用户配置')
  if (await exists(SETTINGS_FILE, { baseDir: BaseDirectory.AppData })) {
    const store = await settingsStore()
    const text = utf8Decoder.decode(await readFile(SETTINGS_FILE, { baseDir: BaseDirectory.AppData }))
    for (const key of SETTING_KEY_ORDER) {
      // A plain search of the file's text: a key whose name occurs inside another key's name counts
      // as present (autoCheckUpdate inside autoCheckUpdateInterval), and its getter supplies the default.
      if (!text.includes(key)) await store.set(key, await firstStartValue(key, appLocalDataDir))
    }
    await store.save()
  } else {
    const store = await settingsStore()
    const localData = await appLocalDataDir()
    for (const key of SETTING_KEY_ORDER) await store.set(key, await firstStartValue(key, async () => localData))
    await store.save()
  }
}
