// What the list page starts and stops for the update and plugin work.

export { initUpdater, newVersionAvailable, stopUpdater } from '@/services/UpdaterService'

export { initListPlugins, stopListPlugins } from './plugins/listPlugins'
