import { mkdtempSync, rmSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { clearLog, messages } from '../support/logSpy'

vi.mock('@/host/log', () => import('../support/logSpy'))
vi.mock('@/host/fs', async () => {
  const { promises } = await import('node:fs')
  return { ...(await import('../support/nodeFs')), copyFile: (from: string, to: string) => promises.copyFile(from, to) }
})

import { deleteFile, deleteFolder, formatFileSize, getFileSize, moveFile, normalizePath } from '@/utils/fileSystem'

describe('formatFileSize', () => {
  test.each([
    [0, '0B'],
    [512, '512B'],
    [1023, '1023B'],
    [1024, '1.00KB'],
    [1536, '1.50KB'],
    [1024 * 1024 - 1, '1024.00KB'],
    [1048576, '1.00MB'],
    [1073741824, '1.00GB'],
    [1024 ** 4, '1024.00GB'],
  ])('%d bytes', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })
})

describe('file helpers', () => {
  let folder: string

  beforeEach(() => {
    folder = mkdtempSync(join(tmpdir(), 'vellumine-files-'))
    clearLog()
  })
  afterEach(() => rmSync(folder, { recursive: true, force: true }))

  test('moveFile copies, then removes the source, and answers true', async () => {
    const source = join(folder, 'a.jpg')
    writeFileSync(source, 'image')
    mkdirSync(join(folder, 'new'))
    const target = join(folder, 'new', 'a.jpg')
    expect(await moveFile(source, target)).toBe(true)
    expect(existsSync(source)).toBe(false)
    expect(readFileSync(target, 'utf8')).toBe('image')
    expect(messages('info')).toEqual([
      `[文件系统] 移动复制成功,sourcePath:${source},targetPath:${target}`,
      `[文件系统] 删除文件成功,filePath:${source}`,
    ])
    expect(await getFileSize(target)).toBe(5)
  })

  test('moveFile into a folder that does not exist leaves the source and answers false', async () => {
    const source = join(folder, 'a.jpg')
    writeFileSync(source, 'image')
    const target = join(folder, 'missing', 'a.jpg')
    expect(await moveFile(source, target)).toBe(false)
    expect(existsSync(source)).toBe(true)
    expect(messages('error')).toHaveLength(1)
    expect(messages('error')[0]).toMatch(
      `[文件系统] 移动复制失败,sourcePath:${source},targetPath:${target},err:`,
    )
  })

  test('deleteFile of a file that does not exist logs one error and resolves', async () => {
    await expect(deleteFile(join(folder, 'gone.jpg'))).resolves.toBeUndefined()
    expect(messages('error')).toHaveLength(1)
    expect(messages('error')[0]).toMatch(/^\[文件系统\] 删除文件失败,filePath:.*gone\.jpg,err:/)
  })

  test('deleteFolder removes everything inside and answers whether it did', async () => {
    const plugin = join(folder, 'plugins', 'p1')
    mkdirSync(join(plugin, 'locales'), { recursive: true })
    writeFileSync(join(plugin, 'locales', 'zhCN.json'), '{}')
    expect(await deleteFolder(plugin)).toBe(true)
    expect(existsSync(plugin)).toBe(false)
    expect(await deleteFolder(plugin)).toBe(false)
    expect(messages('info')).toEqual([`[文件系统] 删除文件夹,folder:${plugin}`])
    expect(messages('error')[0]).toMatch(`[文件系统] 删除文件夹失败,folder:${plugin},err:`)
  })

  test('getFileSize rejects for a path that cannot be read', async () => {
    await expect(getFileSize(join(folder, 'none'))).rejects.toBeDefined()
  })

  test('normalizePath keeps the path as the host reported it', () => {
    expect(normalizePath('C:\\Users\\a\\b.png')).toBe('C:\\Users\\a\\b.png')
    expect(normalizePath('/home/a/b c.png')).toBe('/home/a/b c.png')
  })
})
