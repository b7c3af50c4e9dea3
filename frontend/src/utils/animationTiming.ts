import { animationSettings } from '@/services/theme/themeRuntime'

/** Whether the pages' own animations run; read at each use so a change in the settings applies at once. */
export function animationsOn(): boolean {
  return animationSettings.enabled
}

/** The animation duration in seconds, for the animation library; 0.3 s while the setting is 0. */
export function animationSeconds(): number {
  return animationSettings.duration / 1000 || 0.3
}
