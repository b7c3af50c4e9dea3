/**
 * What retention reads from the settings. The settings module supplies it at boot
 * (`useRetentionSettings`), so this service depends on no store of its own.
 */
export interface RetentionSettingsReader {
  /** `dataRetentionDays`, 0 for no age limit. */
  getDataRetentionDays(): Promise<number>
  /** `maxHistoryItems`, 0 for no count limit. */
  getMaxHistoryItems(): Promise<number>
  /**
   * The folder the native side saves clipboard images into, resolved as it resolves `imageBasePath`
   * (the local-data folder's `images` when the setting is missing). Read at every pass, so a changed
   * folder applies at once.
   */
  getImageFolder(): Promise<string>
}

let reader: RetentionSettingsReader | undefined

export function useRetentionSettings(settings: RetentionSettingsReader | undefined): void {
  reader = settings
}

export function retentionSettings(): RetentionSettingsReader {
  if (!reader) throw new Error('retention settings are not available')
  return reader
}
