import { validClipboardRegedit } from '@/host/registry'
import { checkAdmin } from '@/host/systemCommands'
import { register, unregister } from '@/host/globalShortcut'
import { getWakeUpRoutineShortcut, toAccelerator } from '@/services/shortcuts'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import type { SettingsPageState, SystemClipboardStatus } from '../state/settingsPageState'

/** Super+V: the system's clipboard shortcut, which the takeover gives to the wake-up shortcut. */
export const WIN_V_KEYS: readonly string[] = ['meta', 'v']

/** Where the no-permission hint's link leads: how to run a program with administrator rights. */
export const ADMIN_RIGHTS_HELP_URL = 'https://wiki.debian.org/sudo'

export function isWinV(keys: readonly string[]): boolean {
  return keys.length === WIN_V_KEYS.length && keys.every((key, i) => key === WIN_V_KEYS[i])
}

/** Whether another program holds Super+V: a test registration that is given back at once. */
async function winVTakenElsewhere(): Promise<boolean> {
  const accelerator = toAccelerator(WIN_V_KEYS)
  try {
    await register(accelerator, () => undefined)
    await unregister(accelerator)
    return false
  } catch {
    return true
  }
}

/** Loads what the takeover needs to know; a failing step is logged and the flags set so far stay. */
export async function loadSystemClipboardState(page: SettingsPageState): Promise<void> {
  const status = page.systemClipboard
  logInfo('加载系统剪贴板快捷键占用情况')
  try {
    status.keyIsWinV = isWinV((await getWakeUpRoutineShortcut()).key)
    if (!status.keyIsWinV) {
      status.registryPresent = await validClipboardRegedit()
      if (status.registryPresent) status.isAdmin = await checkAdmin()
      else status.winVTaken = await winVTakenElsewhere()
    }
  } catch (e) {
    logError('加载系统剪贴板快捷键占用情况出错：' + errorText(e))
  } finally {
    status.statusLoading = false
    status.statusLoaded = true
    logInfo('系统剪贴板快捷键占用情况加载完毕')
  }
}

/** Starts the status load without waiting; a failure of the whole load is said in the message bar. */
export function startSystemClipboardStateLoad(page: SettingsPageState): void {
  loadSystemClipboardState(page).catch((e) => {
    logError('后台加载系统剪贴板状态失败：' + errorText(e))
    page.message.error(page.label('initFailedHint'))
  })
}

/** The refresh icon: hides itself and loads the status again. */
export function refreshSystemClipboardState(page: SettingsPageState): void {
  page.systemClipboard.statusLoading = true
  page.systemClipboard.statusLoaded = false
  startSystemClipboardStateLoad(page)
}

export type TakeoverHint = 'none' | 'occupied' | 'noPermission' | 'default'

/** The hint below the takeover switch: the first case that holds. */
export function takeoverHint(status: SystemClipboardStatus): TakeoverHint {
  if (status.statusLoading) return 'none'
  if (!status.keyIsWinV && !status.registryPresent && status.winVTaken) return 'occupied'
  if (status.registryPresent && !status.isAdmin) return 'noPermission'
  return 'default'
}

/** The switch cannot be used: a save runs, the key cannot be moved, or Super+V belongs to another program. */
export function takeoverDisabled(status: SystemClipboardStatus, saving: boolean): boolean {
  return (
    saving ||
    (status.registryPresent && !status.isAdmin) ||
    (!status.registryPresent && !status.keyIsWinV && status.winVTaken)
  )
}
