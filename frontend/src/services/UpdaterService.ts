import { openUpdaterWindow } from './window/WindowService'

/** The update service of this window. */
export class UpdaterService {
  private static instance: UpdaterService | undefined

  static getInstance(): UpdaterService {
    return (UpdaterService.instance ??= new UpdaterService())
  }

  /** Opens or brings forward the updater window without waiting for it. */
  showUpdateWindow(): void {
    void openUpdaterWindow().catch(() => undefined)
  }
}
