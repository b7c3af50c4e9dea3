import { Reader } from '@zip.js/zip.js'
import { open, SeekMode, type FileHandle } from '@/host/fs'

/**
 * A local file read by byte ranges through the host, for zip.js and for anything else that needs
 * parts of a file: nothing is read before it is asked for, so a large archive's listing reads only
 * its directory. Call close when done.
 */
export class HostFileReader extends Reader<string> {
  private handle?: FileHandle
  // One range at a time: a seek and its reads belong together.
  private queue: Promise<unknown> = Promise.resolve()

  constructor(readonly path: string) {
    super(path)
  }

  override async init(): Promise<void> {
    this.handle = await open(this.path)
    this.size = await this.handle.seek(0, SeekMode.End)
    super.init?.()
  }

  override readUint8Array(index: number, length: number): Promise<Uint8Array> {
    const next = this.queue.then(() => this.readRange(index, length))
    this.queue = next.catch(() => undefined)
    return next
  }

  async close(): Promise<void> {
    const handle = this.handle
    this.handle = undefined
    await handle?.close()
  }

  private async readRange(index: number, length: number): Promise<Uint8Array> {
    const handle = this.handle
    if (!handle) throw new Error('the file is not open')
    const wanted = Math.max(0, Math.min(length, this.size - index))
    const bytes = new Uint8Array(wanted)
    await handle.seek(index, SeekMode.Start)
    let filled = 0
    while (filled < wanted) {
      const part = await handle.read(wanted - filled)
      if (part.length === 0) break
      bytes.set(part, filled)
      filled += part.length
    }
    return filled === wanted ? bytes : bytes.subarray(0, filled)
  }
}

/** The whole file's bytes, read by parts. */
export async function readWholeFile(path: string): Promise<Uint8Array> {
  const reader = new HostFileReader(path)
  try {
    await reader.init()
    return await reader.readUint8Array(0, reader.size)
  } finally {
    await reader.close().catch(() => undefined)
  }
}
