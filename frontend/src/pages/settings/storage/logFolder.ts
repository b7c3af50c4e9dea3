import { readDir } from '@/host/fs'
import { appLocalDataDir, sep } from '@/host/path'
import { openFolder } from '@/host/systemCommands'
import { deleteFile, getFileSize } from '@/utils/fileSystem'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import type { SettingsPageState } from '../state/settingsPageState'

// The log line of the storage section: how much the log folder holds, clearing it, opening it.

export interface LogFolder {
  path: string
  /** Bytes. */
  size: number
  /** The usage is being read; it shows "..." meanwhile. */
  loading: boolean
}

export function newLogFolder(): LogFolder {
  return { path: '', size: 0, loading: true }
}

async function logFolderPath(): Promise<string> {
  return `${await appLocalDataDir()}${sep()}logs`
}

async function entryPaths(folder: string): Promise<string[]> {
  return (await readDir(folder)).map((entry) => `${folder}${sep()}${entry.name}`)
}

/** Adds up the folder's entries. A folder that cannot be read leaves the usage loading and rejects. */
export async function loadLogUsage(log: LogFolder): Promise<void> {
  log.loading = true
  log.path = await logFolderPath()
  let size = 0
  for (const path of await entryPaths(log.path)) size += await getFileSize(path)
  log.size = size
  log.loading = false
}

/** Loads the usage; a failure is only logged. Never rejects. */
export function refreshLogUsage(log: LogFolder): Promise<void> {
  return loadLogUsage(log).catch((e) => logError('获取日志文件信息失败:' + errorText(e)))
}

/**
 * Deletes every entry of the log folder (each outcome logged; the logger starts a new file on its
 * next line), then shows the new usage. Success is said even when single files stayed.
 */
export async function clearLogs(page: SettingsPageState, log: LogFolder): Promise<void> {
  page.isSavingSettings.value = true
  try {
    const paths = await entryPaths(log.path || (await logFolderPath()))
    await Promise.all(paths.map((path) => deleteFile(path)))
    await refreshLogUsage(log)
    page.message.success?.(page.label('logClearSuccessMsg'))
  } catch (e) {
    logError('清空日志文件失败:' + errorText(e))
  } finally {
    page.isSavingSettings.value = false
  }
}

/** The hint below the log line: the file manager with the log folder selected. */
export async function openLogFolder(page: SettingsPageState, log: LogFolder): Promise<void> {
  try {
    await openFolder(log.path || (await logFolderPath()))
  } catch (e) {
    logError('打开日志文件夹失败:' + errorText(e))
    page.message.error(errorText(e))
  }
}
