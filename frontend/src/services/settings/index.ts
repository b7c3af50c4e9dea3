// The settings module: settings.json with its defaults and accessors, and the values many modules share.
export * from './constants'
export * from './environment'
export * from './settingsTable'
export * from './Settings'
export { LIGHT_THEME } from '../theme/themes'
