import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, test, vi } from 'vitest'
import { normalizeAbsolutePath, pathInsideFolder } from '@/utils/pathGuard'

vi.mock('@/host/fs', () => import('../support/nodeFs'))

let root: string
let images: string

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'vellumine-guard-'))
  images = join(root, 'images')
  mkdirSync(join(images, 'sub'), { recursive: true })
  mkdirSync(join(root, 'elsewhere'))
  writeFileSync(join(images, 'a.jpg'), 'a')
  writeFileSync(join(images, 'sub', 'b.jpg'), 'b')
  writeFileSync(join(root, 'elsewhere', 'mine.jpg'), 'mine')
  symlinkSync(join(root, 'elsewhere'), join(images, 'linked-folder'))
  symlinkSync(join(root, 'elsewhere', 'mine.jpg'), join(images, 'linked.jpg'))
})
afterAll(() => rmSync(root, { recursive: true, force: true }))

describe('pathInsideFolder', () => {
  const CASES: [string, (images: string, root: string) => [string, string], string | undefined][] = [
    ['a file in the folder', (i) => [`${i}/a.jpg`, i], 'images/a.jpg'],
    ['a file in a subfolder', (i) => [`${i}/sub/b.jpg`, i], 'images/sub/b.jpg'],
    ['the folder given with a trailing separator', (i) => [`${i}/a.jpg`, `${i}/`], 'images/a.jpg'],
    ['dots that stay inside', (i) => [`${i}/sub/../sub/./b.jpg`, i], 'images/sub/b.jpg'],
    ['a file that is not there (deleting it just fails)', (i) => [`${i}/gone.jpg`, i], 'images/gone.jpg'],
    ['dots that climb out', (i) => [`${i}/../elsewhere/mine.jpg`, i], undefined],
    ['a sibling whose name starts like the folder', (i) => [`${i}-old/a.jpg`, i], undefined],
    ['a file elsewhere', (i, r) => [`${r}/elsewhere/mine.jpg`, i], undefined],
    ['the folder itself', (i) => [i, i], undefined],
    ['a link to a folder elsewhere', (i) => [`${i}/linked-folder/mine.jpg`, i], undefined],
    ['a link to a file elsewhere', (i) => [`${i}/linked.jpg`, i], undefined],
    ['a relative path', () => ['images/a.jpg', 'images'], undefined],
    ['an empty folder setting', (i) => [`${i}/a.jpg`, ''], undefined],
  ]

  test.each(CASES)('%s', async (_name, paths, expected) => {
    const [file, folder] = paths(images, root)
    expect(await pathInsideFolder(file, folder)).toBe(expected && join(root, expected))
  })
})

test.each([
  ['/a/b/../c/./d', '/a/c/d'],
  ['/../..//a//', '/a'],
  ['/', '/'],
  ['a/b', undefined],
])('normalizeAbsolutePath(%s)', (path, expected) => {
  expect(normalizeAbsolutePath(path)).toBe(expected)
})
