import { disable, enable, isEnabled } from '@/host/autostart'
import { invoke } from '@/host/core'
import { danglingDataLink } from '@/host/sql'
import { currentLanguage, initPluginI18n } from '@/services/locale'
import { getPowerOnSelfStart } from '@/services/settings'
import { checkRunVersion, initUserConfig, recordRunVersion } from '@/services/shortcuts'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { initListPlugins, initUpdater, stopListPlugins, stopUpdater } from './listNeighbours'
import { handleSearchShortcutKey, resetSearchShortcutDebounce } from './searchShortcut'
import { disposeListData, initListData, startFileExistRefresh, stopFileExistRefresh, type MessageBar } from './state'
import { showSettingsFileNotice } from './state/lastingNotices'
import { disposeWindowBehaviour, initWindowBehaviour } from './windowBehaviour'

// Start and stop of the list page, the one page that runs the program's resident behaviour.

/** The tag bar's start and stop, which the list view provides. */
export interface TagBarLifecycle {
  initTagBar(message: MessageBar): Promise<void>
  disposeTagBar(): void
}

function onSearchKey(event: KeyboardEvent): void {
  void handleSearchShortcutKey(event).catch(() => undefined)
}

/** Brings the system's start-up entry in line with `powerOnSelfStart`. */
export async function alignAutostart(): Promise<void> {
  const [wanted, enabled] = await Promise.all([getPowerOnSelfStart(), isEnabled()])
  if (wanted === enabled) return
  if (wanted) await enable().catch((err) => logError(`开启自启动失败:${errorText(err)}`))
  else await disable().catch((err) => logError(`关闭自启动失败:${errorText(err)}`))
}

function initFailedHint(): string {
  const text = currentLanguage.value.pages.list?.initFailedHint
  return typeof text === 'string' ? text : ''
}

/**
 * The run record and, on a first start or a new version, the missing settings and shortcuts; the
 * version is recorded only once they are written, and autostart is brought in line only with
 * settings that are the user's own. Every setting answers its default when it is missing, so a
 * failure here (a settings file the host could not take and holds in memory) is logged and
 * answered, to be reported at the end of the start, which goes on without it and is tried again at
 * the next start.
 */
async function initConfiguration(): Promise<unknown> {
  try {
    if (await checkRunVersion()) {
      await initUserConfig()
      await recordRunVersion()
      void alignAutostart().catch(() => undefined)
    }
    return undefined
  } catch (err) {
    logError(`用户配置未能写入，下次启动时重试:${errorText(err)}`)
    return err
  }
}

/**
 * Runs the page's start in its fixed order. A failing step after the configuration ends the start
 * there with the failure hint and the error; what ran stays running. ONEND runs last in every case
 * (the page drops its spinner). Never rejects.
 */
export async function bootListPage(message: MessageBar, tagBar: TagBarLifecycle, onEnd: () => void = () => undefined): Promise<void> {
  logInfo('列表页面初始化...')
  void invoke('init_main_window').catch(() => undefined)
  let configurationFailure: unknown
  try {
    configurationFailure = await initConfiguration()
    await initListData(message)
    await tagBar.initTagBar(message)
    await initWindowBehaviour(message)
    await initUpdater()
    await startFileExistRefresh()
    await initPluginI18n()
    void initListPlugins().catch((err) => logError(`插件加载失败: ${errorText(err)}`))
    resetSearchShortcutDebounce()
    document.removeEventListener('keydown', onSearchKey)
    document.addEventListener('keydown', onSearchKey)
  } catch (err) {
    logError(`列表页面初始化失败:${errorText(err)}`)
    // A history file that is a link to nowhere is named in the list itself.
    if (!danglingDataLink(err)) message.error(`${initFailedHint()}: ${errorText(err)}`)
  } finally {
    onEnd()
    // Last, so the page's texts have loaded by then.
    void showSettingsFileNotice(message, configurationFailure)
    logInfo('列表页面初始化完成')
  }
}

/** Stops everything the start set up, each step whatever the one before did. Global shortcuts stay. */
export function teardownListPage(tagBar: TagBarLifecycle): void {
  const steps = [
    disposeListData,
    () => tagBar.disposeTagBar(),
    disposeWindowBehaviour,
    stopUpdater,
    stopFileExistRefresh,
    stopListPlugins,
    () => document.removeEventListener('keydown', onSearchKey),
  ]
  for (const step of steps) {
    try {
      step()
    } catch (err) {
      logError(`列表页面卸载失败:${errorText(err)}`)
    }
  }
}
