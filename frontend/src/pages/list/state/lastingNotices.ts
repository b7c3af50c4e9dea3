import { takeDamagedSettingsFile } from '@/host/store'
import { currentLanguage, fillPlaceholders } from '@/services/locale'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import type { StoreOutcome } from '../clipboardPipeline'
import type { MessageBar } from './listState'

// Failures the list window reports while it is mostly hidden: their messages stay in the message
// bar until the user closes them, so they are still there when the window is next shown.

const LASTING = { duration: 0, closable: true } as const

function listText(key: string): string {
  const text = currentLanguage.value.pages.list?.[key]
  return typeof text === 'string' ? text : ''
}

/**
 * Shows why copies cannot be stored (a full disk, a data folder gone): each kind of failure once,
 * until a copy is stored again. Recording goes on meanwhile, so copies are kept once space returns.
 */
export function storeFailureNotice(message: MessageBar): StoreOutcome {
  const shown = new Set<string>()
  return {
    stored: () => shown.clear(),
    failed(error) {
      const text = errorText(error)
      if (shown.has(text)) return
      shown.add(text)
      message.error(`${listText('saveItemFailedMsg')}: ${text}`, LASTING)
    },
  }
}

/** Names the settings file the host kept aside because it did not load: the settings were reset. */
export async function showSettingsReset(message: MessageBar): Promise<void> {
  try {
    const keptAs = await takeDamagedSettingsFile()
    // The path alone should the texts not have loaded.
    if (keptAs) message.error(fillPlaceholders(listText('settingsResetMsg'), { '{file}': keptAs }) || keptAs, LASTING)
  } catch (err) {
    logError(`读取设置文件状态失败:${errorText(err)}`)
  }
}
