import { appLocalDataDir, sep } from '@/host/path'
import type { RetentionSettingsReader } from '../retentionSettings'
import { getDataRetentionDays, getImageBasePath, getMaxHistoryItems } from './Settings'

/**
 * What the retention service reads. The image folder is resolved as the native side resolves it
 * when it saves an image: `imageBasePath` when it holds a folder, else the local-data folder's
 * `images`, where a first start points the setting.
 */
export const retentionSettingsReader: RetentionSettingsReader = {
  getDataRetentionDays,
  getMaxHistoryItems,
  async getImageFolder() {
    const folder = await getImageBasePath()
    if (folder) return folder
    return `${await appLocalDataDir()}${sep()}images`
  },
}
