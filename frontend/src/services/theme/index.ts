// The theme runtime with its records and the colour functions it applies.
export * from './themeTypes'
export * from './themes'
export * from './applyThemeColors'
export * from './customThemeRecord'
export * from './themeRuntime'
export * from '@/utils/color'
