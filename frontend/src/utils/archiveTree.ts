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
 * The tree while it is built: each level's folders by their last segment, so that finding a
 * folder costs one lookup per segment, and every folder in the order it was made, parents first.
 */
class TreeBuilder {
  readonly roots: ArchiveTreeNode[] = []
  readonly folders: Folder[] = []
  private readonly rootFolders = new Map<string, Folder>()
  private readonly subfolders = new Map<Folder, Map<string, Folder>>()

  /** A root folder made from its own entry, with the entry's date, unless a root has its key. */
  addRootFolder(key: string, date: number): void {
    if (this.rootFolders.has(key)) return
    this.roots.push(this.made(this.rootFolders, newFolder(key, key, date)))
  }

  /**
   * The children of the folder at FOLDER_PATH, making every missing folder on the way. Folders made
   * here carry no date. Only folders are walked into: a file that shares a folder's name stays a file.
   */
  folderAt(folderPath: string): ArchiveTreeNode[] {
    let level = this.roots
    let folders = this.rootFolders
    let start = 0
    for (;;) {
      const cut = folderPath.indexOf('/', start)
      const end = cut < 0 ? folderPath.length : cut
      const segment = folderPath.slice(start, end)
      let folder = folders.get(segment)
      if (!folder) {
        folder = this.made(folders, newFolder(folderPath.slice(0, end), segment))
        level.push(folder)
      }
      level = folder.children
      if (cut < 0) return level
      folders = this.subfoldersOf(folder)
      start = cut + 1
    }
  }

  private made(level: Map<string, Folder>, folder: Folder): Folder {
    level.set(folder.label, folder)
    this.folders.push(folder)
    return folder
  }

  private subfoldersOf(folder: Folder): Map<string, Folder> {
    let folders = this.subfolders.get(folder)
    if (!folders) {
      folders = new Map()
      this.subfolders.set(folder, folders)
    }
    return folders
  }
}

// Folders first, then by date; a missing, zero or unreadable date counts as now, after dated nodes.
// A stable sort, so equal dates keep the order the nodes were added in.
function sortLevel(nodes: ArchiveTreeNode[], now: number): void {
  const keyed = nodes.map((node) => {
    const time = node.date ? new Date(node.date).getTime() : NaN
    return { node, folder: Number(isFolder(node)), time: Number.isNaN(time) ? now : time }
  })
  keyed.sort((a, b) => b.folder - a.folder || a.time - b.time)
  keyed.forEach(({ node }, i) => (nodes[i] = node))
}

// Every folder counts the nodes below it, folders included. Children are made after their folder,
// so going through the folders backwards finds every child's count done.
function setFolderFileCounts(folders: readonly Folder[]): void {
  for (let i = folders.length - 1; i >= 0; i--) {
    const folder = folders[i]
    folder.fileCount = folder.children.reduce((sum, node) => sum + 1 + (isFolder(node) ? node.fileCount! : 0), 0)
    if (folder.fileCount > 0) folder.suffix = `${folder.fileCount}${COUNT_LABEL}`
  }
}

/**
 * The tree of an archive's entries: folder entries first make their folders, then files find theirs.
 * Linear in the listing's length, and without recursion, however deep the paths go.
 */
export function buildArchiveTree(entries: readonly ArchiveEntry[], now: number = Date.now()): ArchiveTreeNode[] {
  const tree = new TreeBuilder()
  for (const entry of entries) {
    if (!entry.dir) continue
    const folderPath = entry.path.endsWith('/') ? entry.path.slice(0, -1) : entry.path
    if (folderPath.includes('/')) tree.folderAt(folderPath)
    else tree.addRootFolder(folderPath, entry.date)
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
    if (cut >= 0) tree.folderAt(entry.path.slice(0, cut)).push(file)
    else tree.roots.push(file)
  }
  sortLevel(tree.roots, now)
  for (const folder of tree.folders) if (folder.children.length > 1) sortLevel(folder.children, now)
  setFolderFileCounts(tree.folders)
  return tree.roots
}

/** How many folders deep NODES go: 1 for folders at the top level, 0 for files alone. Without recursion. */
export function folderDepth(nodes: readonly ArchiveTreeNode[]): number {
  let deepest = 0
  const pending: [readonly ArchiveTreeNode[], number][] = [[nodes, 1]]
  for (let next = pending.pop(); next; next = pending.pop()) {
    const [level, depth] = next
    for (const node of level) {
      if (!isFolder(node)) continue
      deepest = Math.max(deepest, depth)
      pending.push([node.children, depth + 1])
    }
  }
  return deepest
}
