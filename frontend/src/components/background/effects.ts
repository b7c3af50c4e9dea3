import type { Component } from 'vue'
import { CONSTANTS } from '@/services/settings/constants'
import AuroraBackground from './AuroraBackground.vue'
import EmberBackground from './EmberBackground.vue'
import OrbBackground from './OrbBackground.vue'
import StarBackground from './StarBackground.vue'
import StarrySkyBackground from './StarrySkyBackground.vue'

const EFFECT = CONSTANTS.THEME.BACKGROUND_ANIMATION.EFFECT_OPTIONS

/** The component of each drawn effect; "none" has none. */
export const BACKGROUND_EFFECTS: Readonly<Record<string, Component>> = {
  [EFFECT.STAR]: StarBackground,
  [EFFECT.STARRY_SKY]: StarrySkyBackground,
  [EFFECT.ORB]: OrbBackground,
  [EFFECT.AURORA]: AuroraBackground,
  [EFFECT.EMBER]: EmberBackground,
}

/** The effect to show: none while animations are off or for an id without a component. */
export function backgroundEffect(enabled: boolean, effectId: string): Component | undefined {
  if (!enabled || !Object.prototype.hasOwnProperty.call(BACKGROUND_EFFECTS, effectId)) return undefined
  return BACKGROUND_EFFECTS[effectId]
}
