import type { Entry } from '@zip.js/zip.js'
import { utf8Decoder } from '@/services/settings/environment'
import type { ArchiveEntry } from './archiveTree'

/** What the conversion reads of the zip reader's entries. */
export type ZipEntryFields = Pick<Entry, 'filename' | 'rawFilename' | 'filenameUTF8' | 'directory' | 'creationDate' | 'compressedSize'>

/**
 * The zip reader's entries as archive entries, in the reader's order. Every name is read as UTF-8:
 * a name the archive does not mark as UTF-8 is decoded from its raw bytes (bad bytes become U+FFFD)
 * instead of the reader's code page. The date is the extra field's creation time, else now.
 */
export async function zipEntriesToArchiveEntries(entries: readonly ZipEntryFields[]): Promise<ArchiveEntry[]> {
  const now = Date.now()
  return entries.map((entry) => ({
    path: entry.filenameUTF8 ? entry.filename : utf8Decoder.decode(entry.rawFilename),
    dir: entry.directory,
    date: entry.creationDate?.getTime() ?? now,
    size: entry.compressedSize,
  }))
}
