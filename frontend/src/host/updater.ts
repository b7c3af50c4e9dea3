import { invoke } from './core'
import { listen } from './event'

// The host's updater: it reads the release manifest from the configured endpoints, downloads the
// update for this window only (the bytes stay in the host) and checks its signature, then installs
// it over the program folder. Relaunch afterwards with `relaunch` of ./process.

/** What a download reports, in this order. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

interface UpdateMetadata {
  rid: number
  currentVersion: string
  version: string
  date: string
  body: string
  rawJson: Record<string, unknown>
}

/** A newer release than the running one. */
export class Update {
  readonly currentVersion: string
  readonly version: string
  /** ISO 8601 text, or "" when the manifest gives none. */
  readonly date: string
  /** The release notes (markdown), possibly "". */
  readonly body: string
  readonly rawJson: Record<string, unknown>
  private readonly rid: number

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid
    this.currentVersion = metadata.currentVersion
    this.version = metadata.version
    this.date = metadata.date
    this.body = metadata.body
    this.rawJson = metadata.rawJson
  }

  /** Downloads and verifies the update; resolves after "Finished", rejects with the host's error. */
  download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return this.withEvents('plugin:updater|download', onEvent)
  }

  /** Replaces the program folder with the downloaded update. */
  async install(): Promise<void> {
    await invoke('plugin:updater|install', { rid: this.rid })
  }

  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return this.withEvents('plugin:updater|download_and_install', onEvent)
  }

  private async withEvents(cmd: string, onEvent?: (event: DownloadEvent) => void): Promise<void> {
    const unlisten = await listen<DownloadEvent>(`updater://download/${this.rid}`, (event) => onEvent?.(event.payload))
    try {
      await invoke(cmd, { rid: this.rid })
    } finally {
      unlisten()
    }
  }
}

/** The newer release, or null when the running version is the latest; rejects when no endpoint answers. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check')
  return metadata ? new Update(metadata) : null
}
