import { sep } from '@/host/path'

/** The part of PATH after its last separator; the whole path when nothing follows it. */
export function getFileName(path: string, separator: string = sep()): string {
  const name = path.slice(path.lastIndexOf(separator) + 1)
  return name || path
}
