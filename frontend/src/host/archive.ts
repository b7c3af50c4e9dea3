import { invoke } from './core'

// The host's archive listings; see src/commands/file/. Zip files are read by the pages themselves.

export type NativeArchiveKind = 'rar' | 'tar' | 'gzip'

/**
 * The entries of a RAR, tar or gzip-compressed tar archive, parsed from the host's JSON text: a list
 * of {path, dir, date, size}. Rejects with the host's error text when the file cannot be read.
 */
export async function readArchiveEntries(kind: NativeArchiveKind, path: string): Promise<unknown> {
  return JSON.parse(await invoke<string>(`read_${kind}_data`, { path }))
}
