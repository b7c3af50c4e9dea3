// Stands in for '@/host/fs' with the real file system (vi.mock('@/host/fs', () => import(...))).
import { promises as fs } from 'node:fs'

export interface FileInfo {
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
  size: number
  mtime: number
}

function info(stats: import('node:fs').Stats): FileInfo {
  return {
    isFile: stats.isFile(),
    isDirectory: stats.isDirectory(),
    isSymlink: stats.isSymbolicLink(),
    size: stats.size,
    mtime: stats.mtimeMs,
  }
}

export async function exists(path: string): Promise<boolean> {
  return fs.access(path).then(
    () => true,
    () => false,
  )
}

/** Removes a file or an empty folder; a full folder only with `recursive`. */
export async function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  const stats = await fs.lstat(path)
  if (stats.isDirectory() && !options.recursive) await fs.rmdir(path)
  else await fs.rm(path, { recursive: !!options.recursive })
}

export async function lstat(path: string): Promise<FileInfo> {
  return info(await fs.lstat(path))
}

export async function stat(path: string): Promise<FileInfo> {
  return info(await fs.stat(path))
}

/** Copies a file, replacing an existing target, as the host does. */
export async function copyFile(from: string, to: string): Promise<void> {
  await fs.copyFile(from, to)
}

export async function readDir(path: string): Promise<{ name: string; isFile: boolean; isDirectory: boolean; isSymlink: boolean }[]> {
  const entries = await fs.readdir(path, { withFileTypes: true })
  return entries
    .map((entry) => ({ name: entry.name, isFile: entry.isFile(), isDirectory: entry.isDirectory(), isSymlink: entry.isSymbolicLink() }))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
}
