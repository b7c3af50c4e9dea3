import { lstat } from '@/host/fs'

// Paths here are the host's POSIX paths ("/" is the only separator; a backslash is an ordinary
// character of a Linux file name).

function components(path: string): string[] | undefined {
  if (!path.startsWith('/')) return undefined
  const parts: string[] = []
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue
    if (part === '..') parts.pop()
    else parts.push(part)
  }
  return parts
}

/** Resolves "." and ".." of an absolute path without touching the disk; undefined for a relative path. */
export function normalizeAbsolutePath(path: string): string | undefined {
  const parts = components(path)
  return parts && '/' + parts.join('/')
}

/**
 * The path to act on when FILEPATH lies strictly inside FOLDER, else undefined.
 *
 * The path is normalised lexically first, so ".." cannot climb out; then every component below the
 * folder that exists is checked with lstat, and a symbolic link anywhere there refuses the path, since
 * it could lead outside. A component that cannot be read ends the check: nothing below it can be
 * reached either, so acting on the path can only fail. Relative paths are always refused.
 */
export async function pathInsideFolder(filePath: string, folder: string): Promise<string | undefined> {
  const base = components(folder)
  const target = components(filePath)
  if (!base || !target || target.length <= base.length) return undefined
  if (base.some((part, i) => target[i] !== part)) return undefined

  for (let depth = base.length + 1; depth <= target.length; depth++) {
    let isSymlink: boolean
    try {
      isSymlink = (await lstat('/' + target.slice(0, depth).join('/'))).isSymlink
    } catch {
      break
    }
    if (isSymlink) return undefined
  }
  return '/' + target.join('/')
}
