// The list window's state and the actions on its entries. Components import from here.
export * from './listState'
export { isOnTop, passesFilter, placeRow } from './placement'
export { entryFromTop, insertItem, loadEarlierItems, loadItems, loadMoreItems, scrollToItem } from './loading'
export { useViewAnchor } from './viewAnchor'
export {
  BUSY_HOLD_MS,
  COPY_DELAY_MS,
  bindTag,
  clearAllData,
  copyItem,
  copySingleFile,
  deleteItem,
  isTagBound,
  openItemLink,
  topItem,
  unbindTag,
  untopItem,
  wholeRow,
} from './itemActions'
export { filterIsModified, resetSearchFilter, toggleSearch } from './searchToggle'
export { hideMainWindow } from './hideMainWindow'
export {
  filePathList,
  forgetFilePath,
  MAX_FILE_TILES,
  shownTilePaths,
  startFileExistRefresh,
  stopFileExistRefresh,
} from './fileCache'
export { disposeListData, initListData } from './listData'
export { imagePluginMenus, textPluginMenus, type ClickPairs, type PluginMenuEntry } from './pluginMenus'
