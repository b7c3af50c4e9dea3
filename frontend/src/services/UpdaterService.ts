import { ref } from 'vue'
import { listen, type Unlisten } from '@/host/event'
import { isPermissionGranted, requestPermission, sendNotification } from '@/host/notification'
import { relaunch } from '@/host/process'
import { check, type DownloadEvent, type Update } from '@/host/updater'
import { currentLanguage } from '@/services/locale'
import { CONSTANTS, getAutoCheckUpdate, getAutoCheckUpdateInterval, getNewVersionAlertMode, getUpdateMode } from '@/services/settings'
import { openUpdaterWindow } from '@/services/window/WindowService'
import { errorText } from '@/utils/errorText'
import { setLongInterval, type TimerHandle } from '@/utils/longTimer'
import { logError, logInfo } from '@/utils/quietLog'

// When the program asks for a newer release and what the user sees of it. Every window has its
// own instance; only the list window starts the checks (initUpdater).

/** Sent by the settings window after any change of the four update settings. */
export const UPDATE_AUTO_CHECK_UPDATE = 'update-auto-check-update'

export interface AutoCheckUpdatePayload {
  isUpdate: boolean
  updateMode: string
  /** Hours between checks. */
  interval: number
}

const NOTIFICATION_TITLE = 'Vellumine'
const MS_PER_MINUTE = 60_000

/** Set once an automatic check in toast mode finds a release; the list window's badge follows it. */
export const newVersionAvailable = ref(false)

function listLabel(key: string): string {
  const text = currentLanguage.value.pages.list?.[key]
  return typeof text === 'string' ? text : ''
}

// Only the "already the latest" notice asks first; the error notice is sent either way.
async function notificationPermitted(): Promise<boolean> {
  if (await isPermissionGranted()) return true
  return (await requestPermission()) === 'granted'
}

function notify(body: string): Promise<void> {
  return sendNotification({ title: NOTIFICATION_TITLE, body })
}

export class UpdaterService {
  private static instance: UpdaterService | undefined
  private updateInterval: TimerHandle | undefined
  private period = 3_600_000

  static getInstance(): UpdaterService {
    return (UpdaterService.instance ??= new UpdaterService())
  }

  /** Milliseconds between automatic checks. */
  get intervalTime(): number {
    return this.period
  }

  /** A running timer starts over with the new period. */
  setIntervalTime(minutes: number): void {
    this.period = minutes * MS_PER_MINUTE
    if (this.updateInterval) {
      this.stopAutoCheck()
      this.startAutoCheck()
    }
  }

  /** Checks once a period from now on; the first check comes a full period later. */
  startAutoCheck(): void {
    if (this.updateInterval) return
    // Periods beyond the engine's timer limit (up to 720 hours) are chained, never cut short.
    this.updateInterval = setLongInterval(() => void this.checkForUpdates(false), this.period)
    logInfo('初始化自动检查更新任务')
  }

  stopAutoCheck(): void {
    if (!this.updateInterval) return
    this.updateInterval.cancel()
    this.updateInterval = undefined
    logInfo('停止自动检查更新任务')
  }

  /**
   * One check. A release opens the updater window (asked for, or dialog mode) or raises the badge
   * (toast mode). Failures are logged, and told in a notification when the user asked. Never rejects.
   */
  async checkForUpdates(isManual: boolean): Promise<void> {
    logInfo('触发检查更新操作')
    try {
      const update = await check()
      if (update?.version) {
        logInfo('检查到新版本')
        if (!isManual && (await getNewVersionAlertMode()) === CONSTANTS.UPDATER.HINT_MODE.TOAST) newVersionAvailable.value = true
        else await this.showUpdateWindow()
        return
      }
      logInfo('当前版本已是最新版本')
      if (isManual && (await notificationPermitted())) await notify(listLabel('alreadyLatestHint'))
    } catch (err) {
      logError('在检查更新时出现错误：' + errorText(err))
      if (isManual) await notify(listLabel('checkUpdateErrorHint') + errorText(err)).catch((e) => logError('发送通知失败：' + errorText(e)))
    }
  }

  /** Opens the updater window, or shows and focuses the open one. */
  showUpdateWindow(): Promise<void> {
    return openUpdaterWindow()
  }

  /** Downloads and verifies UPDATE, reporting progress to ON_EVENT; nothing without a release. */
  static async download(update: Update | null | undefined, onEvent?: (event: DownloadEvent) => void): Promise<void> {
    if (update) await update.download(onEvent)
  }

  /** Installs the downloaded UPDATE and starts the new program; nothing without a release. */
  static async install(update: Update | null | undefined): Promise<void> {
    if (!update) return
    await update.install()
    await relaunch()
  }
}

/** Follows the settings window's changes: the timer starts over, with no check at once. */
export function listenAutoCheckUpdate(): Promise<Unlisten> {
  return listen<AutoCheckUpdatePayload>(UPDATE_AUTO_CHECK_UPDATE, ({ payload }) => {
    const service = UpdaterService.getInstance()
    service.stopAutoCheck()
    if (!payload?.isUpdate || payload.updateMode !== CONSTANTS.UPDATER.CHECK_MODE.TIMING) return
    service.setIntervalTime(payload.interval * 60)
    service.startAutoCheck()
  })
}

let stopListening: Unlisten | undefined

async function startAutomaticChecks(): Promise<void> {
  if (!(await getAutoCheckUpdate())) return
  const service = UpdaterService.getInstance()
  if ((await getUpdateMode()) === CONSTANTS.UPDATER.CHECK_MODE.TIMING) {
    service.setIntervalTime((await getAutoCheckUpdateInterval()) * 60)
    service.startAutoCheck()
  }
  await service.checkForUpdates(false)
}

/** The list window's start of the checks: the settings listener, then (not awaited) the first check. */
export async function initUpdater(): Promise<void> {
  try {
    stopListening?.()
    stopListening = await listenAutoCheckUpdate()
  } catch (err) {
    logError('更新器配置初始化失败' + errorText(err))
  }
  void startAutomaticChecks().catch((err) => logError('检查更新出现异常' + errorText(err)))
}

export function stopUpdater(): void {
  stopListening?.()
  stopListening = undefined
  UpdaterService.getInstance().stopAutoCheck()
}
