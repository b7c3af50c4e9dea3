import { remove } from '@/host/fs'
import { errorText } from './errorText'
import { logError, logInfo } from './quietLog'

/** Removes a file; logs the outcome and never rejects. */
export async function deleteFile(path: string): Promise<void> {
  try {
    await remove(path)
    logInfo(`[文件系统] 删除文件成功,filePath:${path}`)
  } catch (err) {
    logError(`[文件系统] 删除文件失败,filePath:${path},err:${errorText(err)}`)
  }
}
