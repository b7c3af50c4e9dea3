// The shortcut module: shortcutKeys.json, keyAvailable.json, the key-list texts and run.json.
export * from './shortcutText'
export * from './shortcutStore'
export * from './keyAvailable'
export * from './runRecord'
