// Every label key the program reads from a language file, by section, as the pages use them.
// Dotted keys are nested groups. Misspellings (`tagManger`, `tageNameIsNullWarnMsg`, ...) are the
// keys the pages read and must stay as they are.

const keys = (text: string): string[] => text.trim().split(/\s+/)
const group = (prefix: string, text: string): string[] => keys(text).map((key) => `${prefix}.${key}`)

const buttonKind = (kind: string) =>
  group(`editor.button.${kind}`, 'bgColor hoverBgColor disableBgColor textColor textHoverColor textDisableColor')

export const LABEL_CATALOGUE: Record<string, string[]> = {
  list: [
    'title',
    ...keys('chars linkNotTitle bindTagBtn justNow minutesAgo hoursAgo daysAgo'),
    ...group('contextMenu', 'copy onTop unTop filePreview copyFile openLink edit delete'),
    ...keys('copySuccessMsg copyFailedMsg fileNotExistCopyFailedMsg openLinkFailedMsg bindSuccessMsg unBindSuccessMsg deleteSuccessMsg'),
    ...keys('dataLoading allLoaded empty initFailedHint tagLoadFailed saveItemFailedMsg'),
    ...keys('settingsResetMsg settingsTooLargeMsg settingsLeftAloneMsg settingsLinkMissingMsg historyLinkMissingMsg'),
    // Shown by the host, as a desktop notice.
    'pageEndedRepeatedlyHint',
    ...group(
      'menu',
      `program settings pluginStore reload reloadHint exit exitHint data tagManger dataView search
       clearData clearDataSuccessMsg clearDataFailedMsg dataImport dataExport themes help instructions
       updateLog checkForUpdate about light dark blue pink custom`,
    ),
    ...keys('searchHint typeText typeCode typeFile typeImage typeLink'),
    'tagManager',
    ...keys(`listening stopListen totalData clearDataModalTitle clearDataModalContent clearDataModalCancelBtn
             clearDataModalConfirmBtn`),
    ...keys('registerOpenWindowShortcutKeysErrorHint registerQuickPasteShortcutKeysErrorHint'),
    ...keys('alreadyLatestHint checkUpdateErrorHint updateTxt'),
  ],
  settings: [
    'title',
    ...keys('generalMenu mwMenu tagMenu themesMenu updaterMenu storageMenu shortcutMenu'),
    ...keys('saveFailedMsg initFailedHint'),
    ...keys(`programTitle powerOnSelfStart replaceGlobalHotkey replaceGlobalHotkeyHint
             replaceGlobalHotkeyNoPermissionHint replaceGlobalHotkeyLinkHint shortcutKeyOccupationHint
             enableReplaceGlobalHotkeyFailedMsg disableReplaceGlobalHotkeyFailedMsg languages restartModalTitle
             restartModalContent restartModalCancelBtn restartModalConfirmBtn`),
    ...keys(`mainWindowTitle autoHideWindow alwaysOnTop autoGoToLatestData autoGoToLatestDataHint
             displayThumbnailImage displayDetailTime searchMode simpleSearch advancedSearch`),
    ...keys('tagTitle enableTag bindTagBtnShowLocation tagListLocation topLeft topRight bottomLeft bottomRight'),
    ...keys(`themesTitle animationTitle enableAnimationEffects transitionSpeed transitionSpeedFast
             transitionSpeedNormal transitionSpeedSlow animationHint backgroundAnimationEffect
             backgroundAnimationEffectHint none star starHint starrySky starrySkyHint orb orbHint aurora
             auroraHint ember emberHint`),
    ...group('colors', 'light dark blue pink'),
    ...keys(`updaterTitle autoCheckUpdate checkUpdateMode regularCheck afterRunningCheck timeInterval
             timeIntervalUnit timeIntervalHint newVersionAlertMode toast dialog`),
    ...keys(`storageTitle maxHistoryItems maxHistoryItemsHint dataRetentionDays dataRetentionDaysHint
             logStorageUsage logClearBtn logClearSuccessMsg logLocationHint imageStorageTitle enableImageSave
             enableImageSaveHint imageStorageLocation imageStorageLocationHint replaceImageStorageLocationTitle
             replaceImageStorageLocationConfirm replaceImageStorageLocationProcessing
             replaceImageStorageLocationCancelBtn replaceImageStorageLocationConfirmBtn`),
    ...keys(`shortcutTitle search wakeUpRoutine quickPaste editHotkeyModalTitle editHotkeyModalContent
             editHotkeyModalHint editHotkeyModalCancelBtn editHotkeyModalConfirmBtn shortcutHint
             keyAvailableHint keyNotAvailableHint quickPasteKeyNotAvailableHint keyRepeatHint`),
  ],
  themeEditor: [
    'title',
    ...keys(`selectTheme importBtn exportBtn resetBtn saveBtn themeImport themeExport themeFile
             loadingThemeFileMsg loadingThemeFileErrorMsg exportingThemeFileMsg resetFinishMsg
             exportedThemeFileModeContent openInFolderBtn closeBtn light dark blue pink`),
    ...group(
      'editor.global',
      'title primaryColor secondaryColor backgroundColor deleteColor textColor hintTextColor borderColor',
    ),
    'editor.button.title',
    ...buttonKind('primary'),
    ...buttonKind('normal'),
    ...buttonKind('error'),
    ...group('editor.select', 'title hoverBgColor activeBgColor activeHoverBgColor'),
    ...group('editor.titleBar', 'title bgColor btnHoverBgColor closeBtnHoverBgColor'),
    ...group('editor.menuBar', 'title bgColor hoverBgColor activeBgColor'),
    ...group('editor.customCard', 'title bgColor hoverBgColor'),
    ...group('editor.audio', 'title waveColor cursorColor progressColor'),
    ...group('editor.textEditor', 'title bgColor lineNumberBgColor lineNumberActiveBgColor'),
  ],
  pluginStore: [
    ...keys('title storeTabTitle localTabTitle'),
    ...keys('installBtn installedBtn updateBtn enableBtn disableBtn settingsBtn unInstallBtn localInstallBtn'),
    ...keys('storeNoPluginHint storeUnreachableHint storeUnreadableHint localNoPluginHint detailNoPluginHint'),
    ...keys('pluginPlatformGeneral pluginPlatformWindows pluginPlatformMac pluginPlatformLinux'),
    ...keys('downloading unzipping loading uninstalling updating'),
    ...group('settings', 'loadFailed loadError'),
    ...keys(`installSuccessHint installFailedHint installNotUrlHint uninstallSuccessHint uninstallFailedHint
             notInstallHint updateSuccessHint updateFailedHint updateUnInstallFailedHint notPluginHint
             notSelectPluginHint`),
    ...keys(`localInstallNoManifestHint localInstallInvalidManifestHint localInstallSameVersionHint
             localInstallOldVersionHint localInstallUpdateTitle localInstallUpdateContent
             localInstallUpdateConfirmBtn localInstallUpdateCancelBtn localInstallUninstallFailedHint
             localInstallSuccessHint localInstallFailedHint`),
  ],
  itemSearch: [
    'title',
    ...keys('searchHint exactMatch'),
    ...keys('filterType typeText typeCode typeFile typeImage typeLink'),
    ...keys(`advancedOptions excludeKeywords excludeKeywordsPlaceholder contentLength minLength maxLength
             timeRange startDate endDate sortOrder sortByTime sortByLength sortDesc sortAsc`),
    ...keys('selectedFilters keywordLabel excludeLabel lengthLabel timeLabel'),
    ...keys('clearSearchBtn searchBtn'),
  ],
  tags: [
    'title',
    ...keys(`loadFailedMsg deleteSuccessMsg deleteFailedMsg bindDataHint totalData clearDataModalTitle
             clearDataModalContent clearDataModalCancelBtn clearDataModalConfirmBtn`),
    ...keys(`addTitle editTitle tagName tagNamePlaceholder tagNameHint tagColor preview cancelBtn saveBtn
             tageNameIsNullWarnMsg saveSuccessMsg saveFailedMsg editSuccessMsg editFailedMsg`),
  ],
  preview: [
    'title',
    ...keys('filePathLabel fileType folder fileSize cannotPreview'),
    ...keys(`searchPlaceholder cannotPreviewText playbackRate volume fileCount nonsupportPreviewOffice
             fileReadFailed cannotPreviewRtf packageDecompressionFailed cannotPreview7z cannotPreviewPackage packageTooDeep`),
  ],
  updater: keys(
    'title versionName updateNotes viewMoreBtn downloadingTitle downloadNowBtn restartDownloadBtn restartImmediatelyBtn',
  ),
  itemEditor: keys('title saveBtn resetBtn saveSuccessMsg saveFailedMsg'),
  about: keys('title appName version problemFeedback'),
  pluginView: ['title'],
}

/** How many keys the program reads from each section; guards the lists above against slips. */
export const SECTION_KEY_COUNTS: Record<string, number> = {
  list: 81,
  settings: 111,
  themeEditor: 70,
  pluginStore: 49, // with pluginPlatformLinux, which the Linux build adds, and the two catalogue failures
  itemSearch: 30,
  tags: 24,
  preview: 18,
  updater: 8,
  itemEditor: 5,
  about: 4,
  pluginView: 1,
}

/** The tray menu's labels, read by the native side only. */
export const TRAY_KEYS = keys('settings checkUpdate about restart exit clipboardMonitor')

/** The tray labels built into the program, which the Chinese file carries as they stand. */
export const BUILT_IN_TRAY_LABELS: Record<string, string> = {
  settings: '设置',
  clipboardMonitor: '剪贴板监听',
  checkUpdate: '检查更新',
  about: '关于',
  restart: '重启',
  exit: '退出',
}

/** Every member of `pages`, in the order the native reader declares them. */
export const PAGES_MEMBERS = keys(
  'settings themeEditor list itemEditor itemSearch tags about updater preview pluginStore pluginView plugins tray',
)

/** The texts that carry placeholders, with the placeholders each must hold. */
export const PLACEHOLDERS: Record<string, string[]> = {
  'list.totalData': ['{total}'],
  'list.settingsResetMsg': ['{file}'],
  'list.settingsTooLargeMsg': ['{file}'],
  'list.settingsLeftAloneMsg': ['{file}'],
  'list.settingsLinkMissingMsg': ['{file}', '{target}'],
  'list.historyLinkMissingMsg': ['{file}', '{target}'],
  'list.pageEndedRepeatedlyHint': ['{window}'],
  'tags.totalData': ['{total}'],
  'list.registerOpenWindowShortcutKeysErrorHint': ['{keys}'],
  'list.registerQuickPasteShortcutKeysErrorHint': ['{keys}'],
  'settings.quickPasteKeyNotAvailableHint': ['{keys}'],
  'settings.keyRepeatHint': ['{keys}'],
  'settings.replaceImageStorageLocationConfirm': ['{num}'],
  'preview.packageTooDeep': ['${levels}'],
  'pluginStore.installSuccessHint': ['${pluginName}'],
  'pluginStore.updateSuccessHint': ['${pluginName}'],
  'pluginStore.localInstallSuccessHint': ['${pluginName}'],
  'pluginStore.localInstallSameVersionHint': ['${pluginName}', '${version}'],
  'pluginStore.localInstallOldVersionHint': ['${pluginName}', '${newVersion}', '${currentVersion}'],
  'pluginStore.localInstallUpdateContent': ['${pluginName}', '${oldVersion}', '${newVersion}'],
}
