import { copyFile, readDir, remove, stat } from '@/host/fs'
import { deleteFile } from './deleteFile'
import { errorText } from './errorText'
import { logError, logInfo } from './quietLog'

// File helpers the pages share. All but getFileSize report failures through the log only.

export { deleteFile }

/** The file's size in bytes; rejects when the path cannot be read. */
export async function getFileSize(path: string): Promise<number> {
  return (await stat(path)).size
}

const KB = 1024
const MB = KB * 1024
const GB = MB * 1024

/** 512B, 1.50KB, 1.00MB, 1024.00GB: two decimals from KB on, GB the largest unit. */
export function formatFileSize(bytes: number): string {
  if (bytes < KB) return `${bytes}B`
  if (bytes < MB) return `${(bytes / KB).toFixed(2)}KB`
  if (bytes < GB) return `${(bytes / MB).toFixed(2)}MB`
  return `${(bytes / GB).toFixed(2)}GB`
}

/**
 * Copies the file to the target, then removes the source. Answers whether the file moved: after a
 * failed copy the source stays where it was; a source that cannot be removed afterwards leaves
 * both files (logged by deleteFile). With CONFIRM (say, recording the new path), the source goes
 * only once it answers true; otherwise the copy is removed again and the source stays.
 */
export async function moveFile(sourcePath: string, targetPath: string, confirm?: () => Promise<boolean>): Promise<boolean> {
  try {
    await copyFile(sourcePath, targetPath)
  } catch (e) {
    logError(`[文件系统] 移动复制失败,sourcePath:${sourcePath},targetPath:${targetPath},err:${errorText(e)}`)
    return false
  }
  logInfo(`[文件系统] 移动复制成功,sourcePath:${sourcePath},targetPath:${targetPath}`)
  if (confirm && !(await confirm().catch(() => false))) {
    await deleteFile(targetPath)
    return false
  }
  await deleteFile(sourcePath)
  return true
}

/** Removes the folder with everything in it; answers whether it is gone. */
export async function deleteFolder(path: string): Promise<boolean> {
  try {
    await remove(path, { recursive: true })
  } catch (e) {
    logError(`[文件系统] 删除文件夹失败,folder:${path},err:${errorText(e)}`)
    return false
  }
  logInfo(`[文件系统] 删除文件夹,folder:${path}`)
  return true
}

/** Removes the folder only when it holds nothing (never recursively); answers whether it is gone. */
export async function removeEmptyFolder(path: string): Promise<boolean> {
  try {
    if ((await readDir(path)).length > 0) return false
    await remove(path)
  } catch (e) {
    logError(`[文件系统] 删除文件夹失败,folder:${path},err:${errorText(e)}`)
    return false
  }
  logInfo(`[文件系统] 删除文件夹,folder:${path}`)
  return true
}

/** Paths are kept exactly as the native side reports them, on every platform. */
export function normalizePath(path: string): string {
  return path
}
