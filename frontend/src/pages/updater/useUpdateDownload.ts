import { reactive } from 'vue'
import type { DownloadEvent, Update } from '@/host/updater'
import { getCurrentWindow } from '@/host/window'
import { UpdaterService } from '@/services/UpdaterService'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import { formatSpeed, INITIAL_SPEED, progressPercent, type Speed } from './downloadProgress'

export type UpdateDownloadState = 'unstart' | 'downloading' | 'completed' | 'failed'

export interface DownloadView {
  state: UpdateDownloadState
  failureDialogShown: boolean
  downloadedBytes: number
  /** As the download announced it; null when unknown. */
  totalBytes: number | null
  percent: number
  speed: Speed
}

export interface DownloadMessages {
  error(text: string): void
}

const SPEED_TICK_MS = 1000

/** The download and install of one release, with its progress and speed. */
export function useUpdateDownload(message: DownloadMessages) {
  const view = reactive<DownloadView>({
    state: 'unstart',
    failureDialogShown: false,
    downloadedBytes: 0,
    totalBytes: 0,
    percent: 0,
    speed: { ...INITIAL_SPEED },
  })
  let bytesAtLastTick = 0
  let speedTimer: ReturnType<typeof setInterval> | undefined

  function stopSpeedTimer(): void {
    clearInterval(speedTimer)
    speedTimer = undefined
  }

  function startSpeedTimer(): void {
    stopSpeedTimer()
    speedTimer = setInterval(() => {
      view.speed = formatSpeed(view.downloadedBytes - bytesAtLastTick)
      bytesAtLastTick = view.downloadedBytes
    }, SPEED_TICK_MS)
  }

  function onDownloadEvent(event: DownloadEvent): void {
    switch (event.event) {
      case 'Started':
        view.state = 'downloading'
        view.totalBytes = event.data.contentLength
        startSpeedTimer()
        break
      case 'Progress':
        view.downloadedBytes += event.data.chunkLength
        view.percent = progressPercent(view.downloadedBytes, view.totalBytes, view.percent)
        break
      case 'Finished': {
        view.state = 'completed'
        stopSpeedTimer()
        // The user may have put the window away while waiting.
        const window = getCurrentWindow()
        void window
          .unminimize()
          .then(() => window.setFocus())
          .catch(() => undefined)
        break
      }
    }
  }

  async function startDownload(update: Update | undefined): Promise<void> {
    view.failureDialogShown = false
    view.state = 'downloading'
    view.percent = 0
    view.downloadedBytes = 0
    bytesAtLastTick = 0
    view.speed = { ...INITIAL_SPEED }
    try {
      await UpdaterService.download(update, onDownloadEvent)
    } catch (e) {
      logError('下载更新失败:' + errorText(e))
      stopSpeedTimer()
      view.state = 'failed'
      view.failureDialogShown = true
    }
  }

  /** A failed install leaves the page as it is, so the button tries again with the same bytes. */
  async function installUpdate(update: Update | undefined): Promise<void> {
    try {
      await UpdaterService.install(update)
    } catch (e) {
      logError('安装更新失败:' + errorText(e))
      message.error(errorText(e))
    }
  }

  return { view, startDownload, installUpdate, stopSpeedTimer }
}
