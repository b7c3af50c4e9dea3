import { takeSettingsFileNotice } from '@/host/store'
import { SETTINGS_FILE } from '@/services/settings'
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

const NOTICE_LABELS = {
  damaged: 'settingsResetMsg',
  tooLarge: 'settingsTooLargeMsg',
  leftAlone: 'settingsLeftAloneMsg',
  danglingLink: 'settingsLinkMissingMsg',
} as const

/**
 * Names the settings file that did not load (kept aside, or left alone where it stands): the
 * settings in use are the defaults. CONFIGURATION_FAILURE is what the start's configuration step
 * failed with, if it did; a failure that only follows from a settings file left alone (its saves
 * fail) is not shown beside the notice.
 */
export async function showSettingsFileNotice(message: MessageBar, configurationFailure?: unknown): Promise<void> {
  let notice = null
  try {
    notice = await takeSettingsFileNotice()
  } catch (err) {
    logError(`读取设置文件状态失败:${errorText(err)}`)
  }
  const failure = configurationFailure === undefined ? '' : errorText(configurationFailure)
  // The saves of a settings file left alone fail, by its name or by the file a link led to.
  const leftAlone = notice && (notice.kind === 'leftAlone' || notice.kind === 'danglingLink') ? notice : undefined
  const followsFromIt = leftAlone && (failure.includes(SETTINGS_FILE) || failure.includes(leftAlone.file))
  if (failure && !followsFromIt) message.error(failure)
  if (!notice) return
  // The path alone should the texts not have loaded.
  const text =
    fillPlaceholders(listText(NOTICE_LABELS[notice.kind]), { '{file}': notice.file, '{target}': notice.target ?? '' }) ||
    notice.file
  message.error(text, LASTING)
}
