import { invoke } from './core'
import { transport } from './transport'

/**
 * Folders a path may be named relative to (fs `baseDir`) or that `resolve_directory` answers.
 * The numbers are the wire values; the host serves only these.
 */
export enum BaseDirectory {
  Resource = 11,
  Temp = 12,
  AppConfig = 13,
  AppData = 14,
  AppLocalData = 15,
  AppLog = 17,
  Home = 21,
}

function resolveDirectory(directory: BaseDirectory): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory })
}

/** The data folder: clipboard.db, the store files, customTheme.json. */
export const appDataDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppData)
/** The local-data folder: logs, and the first-start images and plugins folders. */
export const appLocalDataDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppLocalData)
export const appConfigDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppConfig)
/** The resource folder beside the executable (resources/locales). */
export const resourceDir = (): Promise<string> => resolveDirectory(BaseDirectory.Resource)
export const appLogDir = (): Promise<string> => resolveDirectory(BaseDirectory.AppLog)
export const homeDir = (): Promise<string> => resolveDirectory(BaseDirectory.Home)

/** The host's path separator ("/" here), known synchronously. */
export function sep(): string {
  return transport().separator
}

/** The segments joined with the separator, then normalised. */
export function join(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths })
}

/** The parent: "/a/b/" gives "/a", "a" gives ".", "/" gives "/". */
export function dirname(path: string): Promise<string> {
  return invoke<string>('plugin:path|dirname', { path })
}

/** The last component; `ext` is cut off when it ends it. */
export function basename(path: string, ext?: string): Promise<string> {
  return invoke<string>('plugin:path|basename', { path, ext })
}

/** The extension without its dot ("gz" for "a.tar.gz"); "" when there is none. */
export function extname(path: string): Promise<string> {
  return invoke<string>('plugin:path|extname', { path })
}

/** ".", ".." and repeated separators resolved lexically; nothing is read from disk. */
export function normalize(path: string): Promise<string> {
  return invoke<string>('plugin:path|normalize', { path })
}

/** An absolute path: segments from the right up to the first absolute one, else below the working folder. */
export function resolve(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|resolve', { paths })
}

export function isAbsolute(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:path|is_absolute', { path })
}
