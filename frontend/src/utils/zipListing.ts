import { ZipReader } from '@zip.js/zip.js'
import type { ArchiveEntry } from './archiveTree'
import { HostFileReader } from './hostFileReader'
import { zipEntriesToArchiveEntries } from './zipEntries'

/**
 * The entries of a zip file, read from its central directory by byte ranges. Rejects with the zip
 * reader's message for a damaged file; the file is closed either way.
 */
export async function listZipEntries(path: string): Promise<ArchiveEntry[]> {
  const file = new HostFileReader(path)
  const zip = new ZipReader(file, { useWebWorkers: false })
  try {
    return await zipEntriesToArchiveEntries(await zip.getEntries())
  } finally {
    await zip.close().catch(() => undefined)
    await file.close().catch(() => undefined)
  }
}
