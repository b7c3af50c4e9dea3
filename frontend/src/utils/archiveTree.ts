import { formatFileSize } from './fileSystem'

/** One entry of an archive listing: from the native listings, or made from a zip's entries. */
export interface ArchiveEntry {
  /** Folders split at "/"; a folder's path may end with "/". */
  path: string
  dir: boolean
  /** Orders siblings only: ms for zip entries; tar seconds or a RAR MS-DOS date-time number. */
  date: number
  size: number
}

/** A node as the component kit's tree draws it. A node is a folder exactly when it has children. */
export interface ArchiveTreeNode {
  key: string
  label: string
  children?: ArchiveTreeNode[]
  date?: number
  /** Drawn before the label: the closed-folder glyph on folders. */
  prefix?: string
  /** Drawn after the label: a file's size, a folder's count of everything below it. */
  suffix?: string
  fileCount?: number
}

export const FOLDER_GLYPH = '📁'
export const COUNT_LABEL = '个文件'

type Folder = ArchiveTreeNode & { children: ArchiveTreeNode[] }

const isFolder = (node: ArchiveTreeNode): node is Folder => node.children !== undefined

function newFolder(key: string, label: string, date?: number): Folder {
  const folder: Folder = { key, label, children: [], prefix: FOLDER_GLYPH }
  if (date !== undefined) folder.date = date
  return folder
}

/**
 * The children of the folder at FOLDER_PATH, making every missing folder on the way. Folders made
 * here carry no date. Only folders are walked into: a file that shares a folder's name stays a file.
 */
function folderAt(roots: ArchiveTreeNode[], folderPath: string): ArchiveTreeNode[] {
  const segments = folderPath.split('/')
  let level = roots
  segments.forEach((segment, i) => {
    const key = segments.slice(0, i + 1).join('/')
    let folder = level.find((node): node is Folder => isFolder(node) && node.key === key)
    if (!folder) {
      folder = newFolder(key, segment)
      level.push(folder)
    }
    level = folder.children
  })
  return level
}

function addFolderPath(roots: ArchiveTreeNode[], folderPath: string): void {
  folderAt(roots, folderPath)
}

function addToFolder(roots: ArchiveTreeNode[], folderPath: string, file: ArchiveTreeNode): void {
  folderAt(roots, folderPath).push(file)
}

// Folders first, then by date; a missing, zero or unreadable date counts as now, after dated nodes.
function sortArchiveTree(nodes: ArchiveTreeNode[], now: number): void {
  const timeOf = (node: ArchiveTreeNode) => {
    const time = node.date ? new Date(node.date).getTime() : NaN
    return Number.isNaN(time) ? now : time
  }
  nodes.sort((a, b) => Number(isFolder(b)) - Number(isFolder(a)) || timeOf(a) - timeOf(b))
  for (const node of nodes) if (node.children?.length) sortArchiveTree(node.children, now)
}

function countDescendants(nodes: ArchiveTreeNode[]): number {
  return nodes.reduce((sum, node) => sum + 1 + (isFolder(node) ? countDescendants(node.children) : 0), 0)
}

function setFolderFileCounts(nodes: ArchiveTreeNode[]): void {
  for (const node of nodes) {
    if (!isFolder(node)) continue
    node.fileCount = countDescendants(node.children)
    if (node.fileCount > 0) node.suffix = `${node.fileCount}${COUNT_LABEL}`
    setFolderFileCounts(node.children)
  }
}

/** The tree of an archive's entries: folder entries first make their folders, then files find theirs. */
export function buildArchiveTree(entries: readonly ArchiveEntry[], now: number = Date.now()): ArchiveTreeNode[] {
  const roots: ArchiveTreeNode[] = []
  for (const entry of entries) {
    if (!entry.dir) continue
    const folderPath = entry.path.endsWith('/') ? entry.path.slice(0, -1) : entry.path
    if (folderPath.includes('/')) addFolderPath(roots, folderPath)
    else if (!roots.some((node) => node.key === folderPath)) roots.push(newFolder(folderPath, folderPath, entry.date))
  }
  for (const entry of entries) {
    if (entry.dir) continue
    const cut = entry.path.lastIndexOf('/')
    const file: ArchiveTreeNode = {
      key: entry.path,
      label: entry.path.slice(cut + 1),
      date: entry.date,
      suffix: formatFileSize(entry.size),
    }
    if (cut >= 0) addToFolder(roots, entry.path.slice(0, cut), file)
    else roots.push(file)
  }
  sortArchiveTree(roots, now)
  setFolderFileCounts(roots)
  return roots
}
