// Plugin packages, installed plugin folders and the plugin catalogue.
export * from './types'
export * from './pluginId'
export * from './paths'
export * from './fileUrls'
export * from './versions'
export * from './pages'
export * from './catalogue'
