import { FOLDER_GLYPH } from '@/utils/archiveTree'
import { getFileName } from '@/utils/fileName'

/** One entry of a folder as the directory reading gives it. */
export interface FolderEntry {
  name: string
  isDirectory: boolean
}

export interface FolderTreeNode {
  /** The entry's full path. */
  key: string
  label: string
  isLeaf: boolean
  prefix?: string
  /** Drawn after the label: the count of what has been read below a folder. */
  suffix?: string
  count?: number
  /** Present once the folder has been read. */
  children?: FolderTreeNode[]
}

export function folderRoot(folderPath: string): FolderTreeNode {
  return { key: folderPath, label: getFileName(folderPath), isLeaf: false, prefix: FOLDER_GLYPH }
}

/** The children of NODE from its directory reading, in the order read; then the whole tree recounted. */
export function attachFolderEntries(
  root: FolderTreeNode,
  node: FolderTreeNode,
  entries: readonly FolderEntry[],
  separator: string,
  fileCountLabel: string,
): void {
  node.count = entries.length
  node.suffix = String(entries.length)
  node.children = entries.map((entry) => {
    const child: FolderTreeNode = { key: node.key + separator + entry.name, label: entry.name, isLeaf: !entry.isDirectory }
    if (entry.isDirectory) child.prefix = FOLDER_GLYPH
    return child
  })
  recountFolder(root, fileCountLabel)
}

/**
 * A folder read and not empty counts 1 and everything counted below it, and shows that sum; any
 * other node counts 1 and keeps its label. The numbers grow as deeper folders are read.
 */
export function recountFolder(node: FolderTreeNode, fileCountLabel: string): number {
  if (!node.children?.length) {
    node.count = 1
    return 1
  }
  const below = node.children.reduce((sum, child) => sum + recountFolder(child, fileCountLabel), 0)
  node.count = 1 + below
  node.suffix = `${below}${fileCountLabel}`
  return node.count
}
