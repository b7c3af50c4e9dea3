import { BlobReader, BlobWriter, TextReader, ZipReader, ZipWriter } from '@zip.js/zip.js'
import { describe, expect, test } from 'vitest'
import { buildArchiveTree, zipEntriesToArchiveEntries, type ArchiveEntry, type ArchiveTreeNode } from '@/utils/PackageUtil'
import { folderDepth } from '@/utils/archiveTree'

const NOW = 1_700_000_000_000

const file = (path: string, date = 0, size = 10): ArchiveEntry => ({ path, dir: false, date, size })
const folder = (path: string, date = 0): ArchiveEntry => ({ path, dir: true, date, size: 0 })

// The tree as key → what a reader sees: children in order, counts and labels.
function outline(nodes: ArchiveTreeNode[]): unknown[] {
  return nodes.map((node) =>
    node.children
      ? { [node.key]: outline(node.children), label: node.label, suffix: node.suffix, date: node.date }
      : `${node.key} (${node.label}, ${node.suffix})`,
  )
}

describe('buildArchiveTree', () => {
  test('makes the folders a file path names, without dates, counting everything below', () => {
    expect(outline(buildArchiveTree([file('a/b/c.txt', 5, 2048)], NOW))).toEqual([
      { a: [{ 'a/b': ['a/b/c.txt (c.txt, 2.00KB)'], label: 'b', suffix: '1个文件', date: undefined }], label: 'a', suffix: '2个文件', date: undefined },
    ])
  })

  test('merges a deeper folder entry with its parent given later', () => {
    const roots = buildArchiveTree([folder('a/b/', 7), folder('a/', 9)], NOW)
    expect(outline(roots)).toEqual([{ a: [{ 'a/b': [], label: 'b', suffix: undefined, date: undefined }], label: 'a', suffix: '1个文件', date: undefined }])
  })

  test('gives a root folder made from its own entry that entry date and a glyph', () => {
    const [root] = buildArchiveTree([folder('docs/', 42), folder('empty', 43)], NOW)
    expect(root).toMatchObject({ key: 'docs', label: 'docs', date: 42, prefix: '📁', children: [], fileCount: 0 })
    expect(root.suffix).toBeUndefined()
  })

  test('puts folders first at every level, then orders by date, keeping listing order on ties', () => {
    const roots = buildArchiveTree(
      [file('late.txt', 300), file('x/new', 200), file('x/old', 100), file('tie-1', 100), file('tie-2', 100), folder('zeta', 500), folder('alpha', 400), file('undated')],
      NOW,
    )
    expect(roots.map((node) => node.key)).toEqual(['alpha', 'zeta', 'x', 'tie-1', 'tie-2', 'late.txt', 'undated'])
    expect(roots[2].children!.map((node) => node.key)).toEqual(['x/old', 'x/new'])
  })

  test('orders native dates by their numbers and dateless folders after dated ones', () => {
    // RAR dates are MS-DOS date-time numbers; the made-up folder "a" has none.
    const roots = buildArchiveTree([file('a/f', 0x57654e45), folder('b', 0x57654e40), folder('c', 0x47654e45)], NOW)
    expect(roots.map((node) => node.key)).toEqual(['c', 'b', 'a'])
  })

  test('finds a folder made earlier at any depth, adding later entries after the earlier ones', () => {
    const roots = buildArchiveTree([file('a/b/one', 1), file('a/c/two', 2), file('a/b/three', 3), folder('a/b/d/'), file('a/b/d/four', 4)], NOW)
    expect(outline(roots)).toEqual([
      {
        a: [
          { 'a/b': [{ 'a/b/d': ['a/b/d/four (four, 10B)'], label: 'd', suffix: '1个文件', date: undefined }, 'a/b/one (one, 10B)', 'a/b/three (three, 10B)'], label: 'b', suffix: '4个文件', date: undefined },
          { 'a/c': ['a/c/two (two, 10B)'], label: 'c', suffix: '1个文件', date: undefined },
        ],
        label: 'a',
        suffix: '7个文件',
        date: undefined,
      },
    ])
  })

  test('builds a path 8,000 folders deep, each folder keyed by its whole path and counting what lies below', () => {
    const depth = 8000
    const segments = Array.from({ length: depth }, (_, i) => `d${i}`)
    const path = `${segments.join('/')}/leaf.txt`
    let level = buildArchiveTree([folder(`${segments.join('/')}/`), file(path, 5, 1)], NOW)
    // Each key is the path up to its folder: checked by its length and its end, which is linear.
    let keyLength = -1
    for (let i = 0; i < depth; i++) {
      keyLength += 1 + segments[i].length
      const [node, ...others] = level
      const keyEnd = i === 0 ? segments[0] : `/${segments[i]}`
      const right = others.length === 0 && node.label === segments[i] && node.key.length === keyLength &&
        node.key.endsWith(keyEnd) && node.fileCount === depth - i
      if (!right) throw new Error(`level ${i}: ${level.length} nodes, ${node.key.slice(-20)} ${node.label} ${node.fileCount}`)
      level = node.children!
    }
    expect(level).toEqual([{ key: path, label: 'leaf.txt', date: 5, suffix: '1B' }])
  })

  test.each<[string, ArchiveEntry[], number]>([
    ['files alone', [file('a.txt'), file('b.txt')], 0],
    ['folders at the top', [folder('a/'), file('b/c.txt')], 1],
    ['the deepest branch counts', [file('a/b/c/d.txt'), file('e/f.txt'), folder('g/h/i/j/')], 4],
    ['8,000 folders', [file(`${Array.from({ length: 8000 }, (_, i) => `d${i}`).join('/')}/leaf.txt`)], 8000],
  ])('folderDepth: %s', (_name, entries, depth) => {
    expect(folderDepth(buildArchiveTree(entries, NOW))).toBe(depth)
  })

  test('keeps a file beside a folder of the same name instead of walking into it', () => {
    const roots = buildArchiveTree([file('a'), file('a/b')], NOW)
    expect(roots.map((node) => [node.key, !!node.children])).toEqual([
      ['a', true],
      ['a', false],
    ])
  })
})

async function zipEntries(files: { name: string; data?: string; creationDate?: Date; rawName?: Uint8Array }[]) {
  const writer = new ZipWriter(new BlobWriter('application/zip'), { useUnicodeFileNames: false, level: 0 })
  for (const { name, data, creationDate, rawName } of files) {
    const options = { creationDate, encodeText: rawName ? () => rawName : undefined }
    await writer.add(name, data === undefined ? undefined : new TextReader(data), data === undefined ? { ...options, directory: true } : options)
  }
  const reader = new ZipReader(new BlobReader(await writer.close()))
  const entries = await reader.getEntries()
  await reader.close()
  return entries
}

describe('zipEntriesToArchiveEntries', () => {
  test('reads unflagged names as UTF-8, dates from the creation time else now, and compressed sizes', async () => {
    const created = new Date('2024-05-07T09:03:04Z')
    const gbk = new Uint8Array([0xd6, 0xd0, 0xce, 0xc4, 0x2e, 0x74, 0x78, 0x74]) // 中文.txt in GBK
    const entries = await zipEntries([
      { name: 'docs/', creationDate: created },
      { name: 'docs/报告.txt', data: 'hello', creationDate: created, rawName: new TextEncoder().encode('docs/报告.txt') },
      { name: 'legacy.txt', data: 'x', rawName: gbk },
    ])
    const before = Date.now()
    const converted = await zipEntriesToArchiveEntries(entries)
    expect(converted.slice(0, 2)).toEqual([
      { path: 'docs/', dir: true, date: created.getTime(), size: 0 },
      { path: 'docs/报告.txt', dir: false, date: created.getTime(), size: 5 },
    ])
    expect(entries[2].creationDate).toBeUndefined()
    // The reader itself would show this unmarked name in its code page.
    expect(entries[2].filename).not.toBe(converted[2].path)
    expect(converted[2]).toMatchObject({ path: '\uFFFD\uFFFD\uFFFD\uFFFD.txt', dir: false, size: 1 })
    expect(converted[2].date).toBeGreaterThanOrEqual(before)
  })

  test('takes a name the archive marks as UTF-8 as the reader decoded it', async () => {
    const marked = { filename: 'ünï.txt', rawFilename: new Uint8Array([0xff]), filenameUTF8: true, directory: false, creationDate: undefined, compressedSize: 3 }
    expect((await zipEntriesToArchiveEntries([marked]))[0].path).toBe('ünï.txt')
  })
})
