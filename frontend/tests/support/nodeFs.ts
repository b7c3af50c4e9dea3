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

export async function readFile(path: string): Promise<Uint8Array> {
  return new Uint8Array(await fs.readFile(path))
}

export async function readTextFile(path: string): Promise<string> {
  return new TextDecoder().decode(await fs.readFile(path))
}

export interface DirEntry {
  name: string
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
}

/** One level, sorted by name, as the host answers it. */
export async function readDir(path: string): Promise<DirEntry[]> {
  const entries = await fs.readdir(path, { withFileTypes: true })
  return entries
    .map((e) => ({ name: e.name, isFile: e.isFile(), isDirectory: e.isDirectory(), isSymlink: e.isSymbolicLink() }))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
}

export enum SeekMode {
  Start = 0,
  Current = 1,
  End = 2,
}

/** What the opened files have read so far, for tests that bound it. */
export const readStats = { bytes: 0, open: 0 }

export class FileHandle {
  private position = 0
  constructor(private readonly file: import('node:fs/promises').FileHandle) {
    readStats.open++
  }

  async seek(offset: number, whence: SeekMode): Promise<number> {
    const base = whence === SeekMode.Start ? 0 : whence === SeekMode.Current ? this.position : (await this.file.stat()).size
    if (base + offset < 0) throw 'failed to seek: the position would lie before the start of the file'
    return (this.position = base + offset)
  }

  async read(length: number): Promise<Uint8Array> {
    // The host answers at most 8 MiB a call.
    const buffer = new Uint8Array(Math.min(length, 8 << 20))
    const { bytesRead } = await this.file.read(buffer, 0, buffer.length, this.position)
    this.position += bytesRead
    readStats.bytes += bytesRead
    return buffer.subarray(0, bytesRead)
  }

  async close(): Promise<void> {
    readStats.open--
    await this.file.close()
  }
}

export async function open(path: string): Promise<FileHandle> {
  return new FileHandle(await fs.open(path, 'r'))
}
