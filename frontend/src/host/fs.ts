// The host's file system. Every path passes the program's scope check; a path may be named relative
// to one of the program's folders with `baseDir`.
//
// Wire format (commands "plugin:fs|NAME"):
//   exists, read_file, read_text_file, stat, lstat, read_dir  {path, options: {baseDir?}}
//   write_file {path, data: base64 text, options}, write_text_file {path, data: text, options}
//   mkdir, remove {path, options: {baseDir?, recursive?}}
//   copy_file {fromPath, toPath, options: {fromPathBaseDir?, toPathBaseDir?}}
//   rename {oldPath, newPath, options: {oldPathBaseDir?, newPathBaseDir?}}
//   open {path, options: {baseDir?}} -> rid; seek {rid, offset, whence} -> position;
//   read {rid, len} -> base64 text of at most len bytes ("" at the end); "plugin:resources|close" {rid}
// Bytes travel as base64 text both ways. Failures reject with the host's error text.
import { invoke } from './core'
import { BaseDirectory } from './path'

export { BaseDirectory }

export interface BaseDirOptions {
  baseDir?: BaseDirectory
}

export interface WriteFileOptions extends BaseDirOptions {
  /** Add to the end of the file instead of replacing it. */
  append?: boolean
}

export interface MkdirOptions extends BaseDirOptions {
  /** Create missing parents too; an existing folder is then no error. */
  recursive?: boolean
}

export interface RemoveOptions extends BaseDirOptions {
  /** Remove a folder with everything in it. Links are removed, never followed. */
  recursive?: boolean
}

export interface CopyFileOptions {
  fromPathBaseDir?: BaseDirectory
  toPathBaseDir?: BaseDirectory
}

export interface RenameOptions {
  oldPathBaseDir?: BaseDirectory
  newPathBaseDir?: BaseDirectory
}

export interface FileInfo {
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
  /** Bytes. */
  size: number
  /** Last modification, ms since the epoch. */
  mtime: number
  /** Last access, ms since the epoch. */
  atime: number
  /** No one may write it. */
  readonly: boolean
  /** The POSIX mode bits, file type included. */
  mode: number
}

/** One entry of a folder; links are described themselves, not what they point to. */
export interface DirEntry {
  name: string
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
}

const CHUNK = 0x8000

function toBase64(bytes: Uint8Array): string {
  let binary = ''
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK))
  return btoa(binary)
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/** Whether the path names something (links followed: a dangling link does not exist). */
export function exists(path: string, options: BaseDirOptions = {}): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path, options })
}

export async function readFile(path: string, options: BaseDirOptions = {}): Promise<Uint8Array> {
  return fromBase64(await invoke<string>('plugin:fs|read_file', { path, options }))
}

/** The file as UTF-8 text; bytes that are no UTF-8 read as U+FFFD. */
export function readTextFile(path: string, options: BaseDirOptions = {}): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path, options })
}

export async function writeFile(path: string, data: Uint8Array, options: WriteFileOptions = {}): Promise<void> {
  await invoke('plugin:fs|write_file', { path, data: toBase64(data), options })
}

export async function writeTextFile(path: string, data: string, options: WriteFileOptions = {}): Promise<void> {
  await invoke('plugin:fs|write_text_file', { path, data, options })
}

/** What the path names, links followed. */
export function stat(path: string, options: BaseDirOptions = {}): Promise<FileInfo> {
  return invoke<FileInfo>('plugin:fs|stat', { path, options })
}

/** What the path names; a link is described itself. */
export function lstat(path: string, options: BaseDirOptions = {}): Promise<FileInfo> {
  return invoke<FileInfo>('plugin:fs|lstat', { path, options })
}

/** One level of the folder, sorted by name. */
export function readDir(path: string, options: BaseDirOptions = {}): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', { path, options })
}

export async function mkdir(path: string, options: MkdirOptions = {}): Promise<void> {
  await invoke('plugin:fs|mkdir', { path, options })
}

/** Removes a file, a link or an empty folder; a full folder only with `recursive`. */
export async function remove(path: string, options: RemoveOptions = {}): Promise<void> {
  await invoke('plugin:fs|remove', { path, options })
}

/** Copies a file, replacing an existing target. */
export async function copyFile(fromPath: string, toPath: string, options: CopyFileOptions = {}): Promise<void> {
  await invoke('plugin:fs|copy_file', { fromPath, toPath, options })
}

export async function rename(oldPath: string, newPath: string, options: RenameOptions = {}): Promise<void> {
  await invoke('plugin:fs|rename', { oldPath, newPath, options })
}

/** Where a seek counts from. */
export enum SeekMode {
  Start = 0,
  Current = 1,
  End = 2,
}

/** A file open for reading by parts; close it when done (a closed window closes its files). */
export class FileHandle {
  constructor(readonly rid: number) {}

  /** Moves the position; answers the new one, counted from the start. */
  seek(offset: number, whence: SeekMode): Promise<number> {
    return invoke<number>('plugin:fs|seek', { rid: this.rid, offset, whence })
  }

  /**
   * Up to LENGTH bytes from the position, which moves past them: fewer at the end of the file, and
   * fewer when the host caps one answer (ask again for the rest).
   */
  async read(length: number): Promise<Uint8Array> {
    return fromBase64(await invoke<string>('plugin:fs|read', { rid: this.rid, len: length }))
  }

  async close(): Promise<void> {
    await invoke('plugin:resources|close', { rid: this.rid })
  }
}

/** Opens a regular file for reading at its start. */
export async function open(path: string, options: BaseDirOptions = {}): Promise<FileHandle> {
  return new FileHandle(await invoke<number>('plugin:fs|open', { path, options }))
}
