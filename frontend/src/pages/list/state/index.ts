// The list window's state and the actions on its entries. Components import from here.
export * from './listState'
export { isOnTop, passesFilter, placeRow } from './placement'
export { insertItem, loadItems, loadMoreItems, scrollToItem } from './loading'
export {
  BUSY_HOLD_MS,
  COPY_DELAY_MS,
  bindTag,
  clearAllData,
  copyItem,
  copySingleFile,
  deleteItem,
  isTagBound,
  topItem,
  unbindTag,
  untopItem,
} from './itemActions'
export { filterIsModified, resetSearchFilter, toggleSearch } from './searchToggle'
export { hideMainWindow } from './hideMainWindow'
export {
  cacheFilePath,
  cacheFilePaths,
  filePathList,
  forgetFilePath,
  startFileExistRefresh,
  stopFileExistRefresh,
} from './fileCache'
export { disposeListData, initListData } from './listData'
export { imagePluginMenus, textPluginMenus, type PluginMenuEntry } from './pluginMenus'
