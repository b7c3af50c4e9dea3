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

// One answer's worth of text: a whole large file in one answer holds up every other window's calls.
const TEXT_PART_BYTES = 1 << 20

/**
 * The whole file as UTF-8 text, invalid bytes replaced and a byte-order mark kept, as the host's own
 * text read gives it, but read in parts of PART_BYTES.
 */
export async function readTextByParts(path: string, partBytes = TEXT_PART_BYTES): Promise<string> {
  const reader = new HostFileReader(path)
  try {
    await reader.init()
    const decoder = new TextDecoder('utf-8', { ignoreBOM: true })
    const parts: string[] = []
    for (let at = 0; at < reader.size; at += partBytes) {
      const bytes = await reader.readUint8Array(at, Math.min(partBytes, reader.size - at))
      parts.push(decoder.decode(bytes, { stream: true }))
      // The file shrank while it was read.
      if (bytes.length < Math.min(partBytes, reader.size - at)) break
    }
    parts.push(decoder.decode())
    return parts.join('')
  } finally {
    await reader.close().catch(() => undefined)
  }
}
