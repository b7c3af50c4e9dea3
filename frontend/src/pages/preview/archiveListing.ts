import { readArchiveEntries } from '@/host/archive'
import { buildArchiveTree, COUNT_LABEL, FOLDER_GLYPH, type ArchiveEntry, type ArchiveTreeNode } from '@/utils/archiveTree'
import { getFileName } from '@/utils/fileName'
import { listZipEntries } from '@/utils/zipListing'

export const SEVEN_ZIP = 'application/x-7z-compressed'

const LISTINGS: Record<string, (path: string) => Promise<ArchiveEntry[]>> = {
  'application/zip': listZipEntries,
  'application/x-rar-compressed': (path) => readArchiveEntries('rar', path) as Promise<ArchiveEntry[]>,
  'application/x-tar': (path) => readArchiveEntries('tar', path) as Promise<ArchiveEntry[]>,
  'application/gzip': (path) => readArchiveEntries('gzip', path) as Promise<ArchiveEntry[]>,
}

/** The entries of the archive at PATH by its type; 7z archives (and unknown types) are not read. */
export async function listArchive(path: string, type: string): Promise<ArchiveEntry[]> {
  return Object.prototype.hasOwnProperty.call(LISTINGS, type) ? LISTINGS[type](path) : []
}

export interface ArchiveRootNode extends ArchiveTreeNode {
  isArchiveRoot: true
}

/** The built tree under one node named after the archive, which counts every node below it. */
export function archiveRoot(path: string, entries: readonly ArchiveEntry[]): ArchiveRootNode {
  const children = buildArchiveTree(entries)
  const total = children.reduce((sum, node) => sum + 1 + (node.fileCount ?? 0), 0)
  const name = getFileName(path)
  return { key: name, label: name, children, prefix: FOLDER_GLYPH, suffix: `${total}${COUNT_LABEL}`, isArchiveRoot: true }
}
