import { listen, type Unlisten } from '@/host/event'
import { getCurrentWindow } from '@/host/window'
import { UpdaterService } from '@/services/UpdaterService'
import { openAboutWindow, openSettingsWindow } from '@/services/window/WindowService'

// The tray's entries reach the list window as events with the empty text as payload.

export const TRAY_OPEN_WINDOW = 'tray-open-window'
export const OPEN_SETTINGS = 'open-settings'
export const OPEN_ABOUT = 'open-about'
export const CHECK_UPDATE = 'check-update'

/** The tray has shown the main window already; it only needs the focus. */
export function listenTrayOpenWindow(): Promise<Unlisten> {
  return listen(TRAY_OPEN_WINDOW, () => void getCurrentWindow().setFocus().catch(() => undefined))
}

export function listenOpenSettings(): Promise<Unlisten> {
  return listen(OPEN_SETTINGS, () => void openSettingsWindow().catch(() => undefined))
}

export function listenOpenAbout(): Promise<Unlisten> {
  return listen(OPEN_ABOUT, () => void openAboutWindow().catch(() => undefined))
}

/** A check the user asked for; it reports its own outcome. */
export function listenCheckUpdate(): Promise<Unlisten> {
  return listen(CHECK_UPDATE, () => UpdaterService.getInstance().checkForUpdates(true))
}
