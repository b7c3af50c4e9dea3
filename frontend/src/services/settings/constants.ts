// Values that many modules share. Texts here are stored in settings.json or sent in events, so
// they must not change.

export const CONSTANTS = {
  MENU: {
    /** The settings window's sections in menu order; `labelKey` names the menu text. */
    OPTIONS: [
      { key: 'general', index: 1, labelKey: 'generalMenu' },
      { key: 'mw', index: 2, labelKey: 'mwMenu' },
      { key: 'tags', index: 3, labelKey: 'tagMenu' },
      { key: 'themes', index: 4, labelKey: 'themesMenu' },
      { key: 'updater', index: 5, labelKey: 'updaterMenu' },
      { key: 'storage', index: 6, labelKey: 'storageMenu' },
      { key: 'shortcut', index: 7, labelKey: 'shortcutMenu' },
    ],
  },
  TAG: {
    BIND_TAG_LOCATION: { TOP_RIGHT: 'top-right', BOTTOM_RIGHT: 'bottom-right' },
    TAG_LIST_LOCATION: { TOP_LEFT: 'top-left', BOTTOM_LEFT: 'bottom-left' },
  },
  THEME: {
    DEFAULT_THEME: 'light',
    ANIMATION: {
      SPEED: {
        FAST: { key: 'fast', duration: 150 },
        NORMAL: { key: 'normal', duration: 350 },
        SLOW: { key: 'slow', duration: 500 },
      },
    },
    BACKGROUND_ANIMATION: {
      DEFAULT_EFFECT: 'none',
      EFFECT_OPTIONS: {
        NONE: 'none',
        STAR: 'star',
        ORB: 'orb',
        AURORA: 'aurora',
        EMBER: 'ember',
        STARRY_SKY: 'starry-sky',
      },
    },
  },
  LANGUAGE: { DEFAULT_LANGUAGE: 'zhCN' },
  UPDATER: {
    CHECK_MODE: { TIMING: 'timing', AFTER_RUNNING: 'after-running' },
    HINT_MODE: { TOAST: 'toast', DIALOG: 'dialog' },
  },
  SEARCH: {
    DEFAULT: 'simple',
    MODEL: { ADVANCED: 'advanced', SIMPLE: 'simple' },
  },
} as const

/** The keys of shortcutKeys.json. */
export const SHORTCUT_KEYS = {
  SEARCH: 'search',
  WAKE_UP_ROUTINE: 'wakeUpRoutine',
  QUICK_PASTE: 'quickPaste',
} as const

/** Milliseconds of an animation speed level; an unknown level runs at normal speed. */
export function speedLevelToDuration(level: string): number {
  const { FAST, NORMAL, SLOW } = CONSTANTS.THEME.ANIMATION.SPEED
  for (const speed of [FAST, SLOW]) if (speed.key === level) return speed.duration
  return NORMAL.duration
}
