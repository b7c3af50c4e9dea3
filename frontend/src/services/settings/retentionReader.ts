import { appDataDir, sep } from '@/host/path'
import type { RetentionSettingsReader } from '../retentionSettings'
import { getDataRetentionDays, getMaxHistoryItems, settingsStore } from './Settings'

/**
 * What the retention service reads. The image folder is resolved as the native side resolves it
 * when it saves an image: `imageBasePath` when it holds a text, else the data folder's `images`.
 */
export const retentionSettingsReader: RetentionSettingsReader = {
  getDataRetentionDays,
  getMaxHistoryItems,
  async getImageFolder() {
    const stored = await (await settingsStore()).get('imageBasePath')
    if (typeof stored === 'string' && stored !== '') return stored
    return `${await appDataDir()}${sep()}images`
  },
}
