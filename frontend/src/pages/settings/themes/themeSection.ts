import { emit } from '@/host/event'
import {
  getBackgroundAnimationEffect,
  getEnableAnimationEffects,
  getAnimationSpeedLevel,
  setAnimationDuration,
  setAnimationSpeedLevel,
  setBackgroundAnimationEffect,
  setEnableAnimationEffects,
} from '@/services/settings'
import { CONSTANTS, speedLevelToDuration } from '@/services/settings/constants'
import {
  setAnimationDurationVariable,
  UPDATE_ANIMATION_EFFECT,
  type AnimationEffectPayload,
} from '@/services/theme/themeRuntime'
import { commitSetting, readSetting, runSave } from '../state/savePattern'
import { loadSection } from '../state/settingControl'
import type { SettingsPageState } from '../state/settingsPageState'

// The animation rows of the themes section. The edited and saved animationDuration always hold the
// duration of the saved speed level while animations are on, and 0 while they are off; every event
// carries that duration after the change it reports.

export interface SpeedOption {
  value: string
  labelKey: string
}

export interface EffectOption {
  value: string
  labelKey: string
  /** No hint for "none". */
  hintKey?: string
}

const { SPEED } = CONSTANTS.THEME.ANIMATION
const EFFECT = CONSTANTS.THEME.BACKGROUND_ANIMATION.EFFECT_OPTIONS

/** The speed select, fastest first. */
export const SPEED_OPTIONS: readonly SpeedOption[] = [
  { value: SPEED.FAST.key, labelKey: 'transitionSpeedFast' },
  { value: SPEED.NORMAL.key, labelKey: 'transitionSpeedNormal' },
  { value: SPEED.SLOW.key, labelKey: 'transitionSpeedSlow' },
]

/** The effect select. */
export const EFFECT_OPTIONS: readonly EffectOption[] = [
  { value: EFFECT.NONE, labelKey: 'none' },
  { value: EFFECT.STAR, labelKey: 'star', hintKey: 'starHint' },
  { value: EFFECT.STARRY_SKY, labelKey: 'starrySky', hintKey: 'starrySkyHint' },
  { value: EFFECT.ORB, labelKey: 'orb', hintKey: 'orbHint' },
  { value: EFFECT.AURORA, labelKey: 'aurora', hintKey: 'auroraHint' },
  { value: EFFECT.EMBER, labelKey: 'ember', hintKey: 'emberHint' },
]

function currentDuration(enabled: boolean, level: string): number {
  return enabled ? speedLevelToDuration(level) : 0
}

function announce(page: SettingsPageState, duration: number, effect = page.editedSettings.backgroundAnimationEffect): Promise<void> {
  const payload: AnimationEffectPayload = {
    isEnable: page.editedSettings.enableAnimationEffects,
    duration,
    backgroundAnimationEffect: effect,
  }
  return emit(UPDATE_ANIMATION_EFFECT, payload)
}

function showEditedDuration(page: SettingsPageState): void {
  setAnimationDurationVariable(page.editedSettings.animationDuration)
}

/** Reads the section's keys into both copies each time the section is shown. */
export async function showThemeSection(page: SettingsPageState): Promise<void> {
  await loadSection(page, '页面初始化失败：', async () => {
    await readSetting(page, 'enableAnimationEffects', getEnableAnimationEffects)
    await readSetting(page, 'animationSpeedLevel', getAnimationSpeedLevel)
    await readSetting(page, 'backgroundAnimationEffect', getBackgroundAnimationEffect)
    const { enableAnimationEffects, animationSpeedLevel } = page.savedSettings
    commitSetting(page, 'animationDuration', currentDuration(enableAnimationEffects, animationSpeedLevel))
  })
}

/** The animation switch: the flag, then the duration it implies, then the event. */
export async function toggleAnimationEffects(page: SettingsPageState, enabled: boolean): Promise<void> {
  await runSave(page, {
    failureLog: '修改是否启用动画效果设置出错:',
    keys: ['enableAnimationEffects'],
    steps: async () => {
      const duration = currentDuration(enabled, page.editedSettings.animationSpeedLevel)
      await setEnableAnimationEffects(enabled)
      await setAnimationDuration(duration)
      commitSetting(page, 'enableAnimationEffects', enabled)
      commitSetting(page, 'animationDuration', duration)
      await announce(page, duration)
    },
  })
  showEditedDuration(page)
}

/** The speed select; the saved level again does nothing. */
export async function changeAnimationSpeed(page: SettingsPageState, level: string): Promise<void> {
  if (level === page.savedSettings.animationSpeedLevel) return
  await runSave(page, {
    failureLog: '修改动画速度级别设置出错:',
    keys: ['animationSpeedLevel'],
    steps: async () => {
      const duration = speedLevelToDuration(level)
      await setAnimationDuration(duration)
      await setAnimationSpeedLevel(level)
      commitSetting(page, 'animationSpeedLevel', level)
      commitSetting(page, 'animationDuration', duration)
      await announce(page, duration)
    },
  })
  showEditedDuration(page)
}

/** The effect select; the saved effect again does nothing. The duration variable stays as it is. */
export async function changeBackgroundEffect(page: SettingsPageState, effect: string): Promise<void> {
  if (effect === page.savedSettings.backgroundAnimationEffect) return
  await runSave(page, {
    failureLog: '修改背景动画效果设置出错:',
    keys: ['backgroundAnimationEffect'],
    steps: async () => {
      await setBackgroundAnimationEffect(effect)
      commitSetting(page, 'backgroundAnimationEffect', effect)
      await announce(page, page.editedSettings.animationDuration, effect)
    },
  })
}
