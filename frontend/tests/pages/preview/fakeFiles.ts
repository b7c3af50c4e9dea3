// Stands in for '@/host/fs' in the preview's component tests: files by path, each with a size, a
// text or folder entries, and an optional gate that holds its reads until the test opens it.
export { BaseDirectory } from '@/host/path'

export interface FakeFile {
  size?: number
  text?: string
  entries?: { name: string; isDirectory: boolean }[]
  /** Reads of this file wait for it. */
  gate?: Promise<void>
  /** Reads of this file fail with this text. */
  failure?: string
}

export const files = new Map<string, FakeFile>()
/** How often each path was read. */
export const reads = new Map<string, number>()

/** A gate and the function that opens it. */
export function gate(): { gate: Promise<void>; open: () => void } {
  let open!: () => void
  const held = new Promise<void>((resolve) => (open = resolve))
  return { gate: held, open }
}

async function find(path: string): Promise<FakeFile> {
  reads.set(path, (reads.get(path) ?? 0) + 1)
  const file = files.get(path)
  if (!file) throw `failed to open file at path: ${path} with error: No such file or directory`
  await file.gate
  if (file.failure) throw file.failure
  return file
}

export async function stat(path: string) {
  const file = await find(path)
  return { isFile: !file.entries, isDirectory: !!file.entries, size: file.size ?? file.text?.length ?? 0 }
}

export async function readDir(path: string) {
  const file = await find(path)
  if (!file.entries) throw `failed to read directory at path: ${path}`
  return file.entries.map((e) => ({ ...e, isFile: !e.isDirectory, isSymlink: false }))
}

export enum SeekMode {
  Start = 0,
  Current = 1,
  End = 2,
}

/** A text file open for reading by parts. */
export async function open(path: string) {
  const file = await find(path)
  if (file.text === undefined) throw `failed to open file at path: ${path}`
  const bytes = new TextEncoder().encode(file.text)
  let position = 0
  return {
    async seek(offset: number, whence: SeekMode) {
      position = (whence === SeekMode.End ? bytes.length : whence === SeekMode.Current ? position : 0) + offset
      return position
    },
    async read(length: number) {
      const part = bytes.subarray(position, position + length)
      position += part.length
      return part
    },
    async close() {},
  }
}
