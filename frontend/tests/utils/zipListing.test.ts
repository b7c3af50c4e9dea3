import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { Uint8ArrayReader, Uint8ArrayWriter, ZipWriter } from '@zip.js/zip.js'
import { readStats } from '../support/nodeFs'
import { listZipEntries } from '@/utils/zipListing'
import { readTextByParts, readWholeFile } from '@/utils/hostFileReader'

vi.mock('@/host/fs', () => import('../support/nodeFs'))

const folder = mkdtempSync(join(tmpdir(), 'zip-listing-'))
afterAll(() => rmSync(folder, { recursive: true, force: true }))

async function makeZip(name: string, files: [string, Uint8Array | null][]): Promise<string> {
  const writer = new ZipWriter(new Uint8ArrayWriter(), { useWebWorkers: false, level: 0 })
  for (const [entry, data] of files)
    await writer.add(entry, data ? new Uint8ArrayReader(data) : undefined, { directory: data === null })
  const path = join(folder, name)
  writeFileSync(path, await writer.close())
  return path
}

beforeEach(() => {
  readStats.bytes = 0
})

describe('zip listing by byte ranges', () => {
  test('lists folders and files, reading only the directory of a large archive', async () => {
    const big = new Uint8Array(2 << 20).fill(7)
    const path = await makeZip('big.zip', [
      ['docs/', null],
      ['docs/readme.txt', new TextEncoder().encode('hello')],
      ['video.bin', big],
    ])
    const entries = await listZipEntries(path)
    expect(entries.map(({ path, dir, size }) => ({ path, dir, size }))).toEqual([
      { path: 'docs/', dir: true, size: 0 },
      { path: 'docs/readme.txt', dir: false, size: 5 },
      { path: 'video.bin', dir: false, size: big.length },
    ])
    // The end record is looked for in the last 64 KiB, then the directory read.
    expect(readStats.bytes).toBeLessThan(128 * 1024)
    expect(readStats.open).toBe(0)
  })

  test.each([
    ['no zip at all', new TextEncoder().encode('just some text, no archive')],
    ['a zip cut before its directory', null],
  ])('a damaged file rejects with the reader message and is closed: %s', async (_name, bytes) => {
    let path = join(folder, 'damaged.zip')
    if (bytes) writeFileSync(path, bytes)
    else {
      const whole = await readWholeFile(await makeZip('whole.zip', [['a.txt', new Uint8Array(1000)]]))
      writeFileSync(path, whole.subarray(0, 600))
    }
    await expect(listZipEntries(path)).rejects.toThrow(/central directory/i)
    expect(readStats.open).toBe(0)
  })

  test('reads a whole file that is larger than one host answer', async () => {
    const path = join(folder, 'large.bin')
    const bytes = new Uint8Array((8 << 20) + 3)
    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i % 251
    writeFileSync(path, bytes)
    expect(Buffer.from(await readWholeFile(path)).equals(Buffer.from(bytes))).toBe(true)
    expect(readStats.open).toBe(0)
  })

  test('reads a text by parts as one decoding of the whole file', async () => {
    const path = join(folder, 'text.txt')
    // A byte-order mark, characters of two to four bytes across part ends, and a byte that is no UTF-8.
    const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('aé€😀'.repeat(7)), Buffer.from([0xff]), Buffer.from('end')])
    writeFileSync(path, bytes)
    const whole = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)
    expect(whole.startsWith('\ufeffaé€😀')).toBe(true)
    expect(whole.endsWith('\ufffdend')).toBe(true)
    for (const partBytes of [1, 5, 7, 1 << 20]) expect(await readTextByParts(path, partBytes)).toBe(whole)
    expect(readStats.open).toBe(0)
  })
})
