import { reactive, ref } from 'vue'
import type { GlobalThemeOverrides } from 'naive-ui'
import { emit, listen, type Unlisten } from '@/host/event'
import { BaseDirectory, exists, readTextFile, rename, writeTextFile } from '@/host/fs'
import { logError, logInfo } from '@/utils/quietLog'
import { errorText } from '@/utils/errorText'
import {
  getAnimationDuration,
  getBackgroundAnimationEffect,
  getEnableAnimationEffects,
  getTheme,
  setTheme,
} from '../settings/Settings'
import { applyThemeColors } from './applyThemeColors'
import { completeCustomTheme, parseThemeRecord } from './customThemeRecord'
import { buildThemeOverrides } from './pluginThemeOverrides'
import { BUILT_IN_THEMES, CUSTOM_THEME_DEFAULT, LIGHT_THEME } from './themes'
import type { Theme, ThemeColors } from './themeTypes'

// This window's theme and animation state. Every window applies the theme itself and follows the
// changes other windows announce.

export const CUSTOM_THEME_FILE = 'customTheme.json'
export const CUSTOM_THEME_ID = 'custom'

export const THEME_CHANGED = 'theme-changed'
export const PLUGIN_THEME_CHANGED = 'vellumine-theme-changed'
export const RELOAD_CUSTOM_THEME = 'reload-custom-theme'
export const UPDATE_ANIMATION_EFFECT = 'update-animation-effect'

export interface AnimationSettings {
  enabled: boolean
  /** Milliseconds. */
  duration: number
  backgroundAnimationEffect: string
}

export interface AnimationEffectPayload {
  isEnable: boolean
  duration: number
  backgroundAnimationEffect: string
}

export const themeList = ref<Theme[]>([...BUILT_IN_THEMES])
export const currentThemeId = ref<string>(LIGHT_THEME.id)
export const themeColors = ref<ThemeColors>(LIGHT_THEME.colors)
export const animationSettings = reactive<AnimationSettings>({
  enabled: true,
  duration: 300,
  backgroundAnimationEffect: 'none',
})

let animationListener: Unlisten | undefined

const inDataFolder = { baseDir: BaseDirectory.AppData }

function findTheme(id: string): Theme | undefined {
  return themeList.value.find((theme) => theme.id === id)
}

function applyTheme(id: string, colors: ThemeColors): void {
  currentThemeId.value = id
  themeColors.value = colors
  applyThemeColors(colors)
}

/** Sets `--animation-duration` on this window's document element. */
export function setAnimationDurationVariable(duration: number): void {
  document.documentElement.style.setProperty('--animation-duration', `${duration}ms`)
}

const two = (n: number) => String(n).padStart(2, '0')

// "customTheme.json.corrupt-20240501-093012", with "-2", "-3", ... when that name is taken, as the
// program sets aside its store files.
async function asideName(now = new Date()): Promise<string> {
  const stamp =
    `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
    `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`
  const base = `${CUSTOM_THEME_FILE}.corrupt-${stamp}`
  let candidate = base
  for (let n = 2; await exists(candidate, inDataFolder); n++) candidate = `${base}-${n}`
  return candidate
}

/**
 * Creates customTheme.json, or rewrites it whole when it is not complete: what it lacks or holds
 * unreadable comes from the default, what we do not know stays. A file that does not parse is kept
 * under another name before the default replaces it. A complete file is left as it is, so a start
 * does not rewrite the user's only copy. Only the list window does this.
 */
export async function ensureCustomThemeFile(): Promise<void> {
  if (window.location.pathname !== '/list') return
  let record: Theme = CUSTOM_THEME_DEFAULT
  let stored: string | undefined
  if (await exists(CUSTOM_THEME_FILE, inDataFolder)) {
    const text = await readTextFile(CUSTOM_THEME_FILE, inDataFolder)
    try {
      record = completeCustomTheme(parseThemeRecord(text))
      // The record on disk, however it is laid out.
      stored = JSON.stringify(JSON.parse(text))
    } catch (e) {
      const aside = await asideName()
      await rename(CUSTOM_THEME_FILE, aside, { oldPathBaseDir: BaseDirectory.AppData, newPathBaseDir: BaseDirectory.AppData })
      logError(`自定义主题文件无法解析(${errorText(e)})，已另存为 ${aside}，改用默认主题`)
    }
  }
  const completed = JSON.stringify(record)
  if (completed !== stored) await writeTextFile(CUSTOM_THEME_FILE, completed, inDataFolder)
}

/** The custom record, made whole; rejects when the file is missing, not JSON or not an object. */
export async function readCustomTheme(): Promise<Theme> {
  return completeCustomTheme(parseThemeRecord(await readTextFile(CUSTOM_THEME_FILE, inDataFolder)))
}

/** Replaces customTheme.json with the given colours; the theme editor then emits reload-custom-theme. */
export async function saveCustomTheme(colors: ThemeColors): Promise<void> {
  const record: Theme = { id: CUSTOM_THEME_ID, name: CUSTOM_THEME_DEFAULT.name, colors }
  await writeTextFile(CUSTOM_THEME_FILE, JSON.stringify(record), inDataFolder)
}

/** The first step of every window's boot. Never fails: whatever goes wrong gives the light theme. */
export async function initTheme(): Promise<void> {
  try {
    await ensureCustomThemeFile()
    themeList.value.push(await readCustomTheme())
    currentThemeId.value = await getTheme()
    logInfo('程序使用的主题:' + currentThemeId.value)
    const theme = findTheme(currentThemeId.value)
    // An id no record has keeps its name but shows the light colours.
    applyTheme(currentThemeId.value, theme ? theme.colors : LIGHT_THEME.colors)
  } catch (e) {
    logError('加载主题失败:' + errorText(e))
    try {
      applyTheme(LIGHT_THEME.id, LIGHT_THEME.colors)
    } catch {
      // The built-in colours always parse; nothing is left to fall back to.
    }
  }
  logInfo('主题初始化完成')
}

/** Applies a theme here, stores it and tells the other windows. */
export async function switchTheme(id: string): Promise<void> {
  const theme = findTheme(id)
  if (!theme) {
    logError('找不到主题:' + id)
    return
  }
  try {
    applyTheme(id, theme.colors)
    await setTheme(id)
    await emit(THEME_CHANGED, id)
    void emit(PLUGIN_THEME_CHANGED).catch(() => undefined)
    logInfo('主题已切换为:' + id)
  } catch (e) {
    logError('切换主题失败:' + errorText(e))
  }
}

/** Follows theme switches of other windows and the theme editor's saves. */
export async function listenThemeEvents(): Promise<void> {
  await listen<string>(THEME_CHANGED, (event) => {
    const id = event.payload
    // The switching window set its id before it emitted, so it ignores its own event.
    if (id === currentThemeId.value) return
    const theme = findTheme(id)
    if (!theme) return
    applyTheme(id, theme.colors)
    void emit(PLUGIN_THEME_CHANGED).catch(() => undefined)
  })
  await listen(RELOAD_CUSTOM_THEME, () => {
    readCustomTheme()
      .then((record) => {
        const index = themeList.value.findIndex((theme) => theme.id === record.id)
        if (index >= 0) themeList.value[index] = record
        else themeList.value.push(record)
        if (currentThemeId.value === CUSTOM_THEME_ID) applyTheme(CUSTOM_THEME_ID, record.colors)
      })
      // A file that cannot be read leaves this window's list and colours as they were.
      .catch(() => undefined)
  })
}

/** The component kit's overrides for the applied colours, built afresh at every call. */
export function getPluginThemeOverrides(): GlobalThemeOverrides {
  return buildThemeOverrides(themeColors.value)
}

/** Follows the settings window's animation changes; it has stored them before it emits. */
export function listenAnimationEffect(): Promise<Unlisten> {
  return listen<AnimationEffectPayload>(UPDATE_ANIMATION_EFFECT, (event) => {
    const { isEnable, duration, backgroundAnimationEffect } = event.payload
    animationSettings.enabled = isEnable
    animationSettings.duration = duration
    animationSettings.backgroundAnimationEffect = backgroundAnimationEffect
    setAnimationDurationVariable(duration)
  })
}

export async function initAnimationSettings(): Promise<void> {
  try {
    animationListener = await listenAnimationEffect()
    animationSettings.enabled = await getEnableAnimationEffects()
    animationSettings.duration = await getAnimationDuration()
    animationSettings.backgroundAnimationEffect = await getBackgroundAnimationEffect()
    setAnimationDurationVariable(animationSettings.duration)
  } catch (e) {
    logError('动画效果配置初始化失败' + errorText(e))
  }
}

export function stopAnimationListener(): void {
  animationListener?.()
  animationListener = undefined
}
