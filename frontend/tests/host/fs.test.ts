import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import {
  BaseDirectory,
  copyFile,
  exists,
  lstat,
  mkdir,
  open,
  readDir,
  readFile,
  readTextFile,
  remove,
  rename,
  SeekMode,
  stat,
  writeFile,
  writeTextFile,
} from '@/host/fs'
import { FakeTransport } from '../support/fakeTransport'

let host: FakeTransport

beforeEach(() => {
  host = new FakeTransport('list')
  setTransport(host)
})

afterEach(() => setTransport(undefined))

function lastCall() {
  return host.calls[host.calls.length - 1]
}

describe('wire format', () => {
  test.each([
    ['exists', () => exists('settings.json', { baseDir: BaseDirectory.AppData }), 'plugin:fs|exists',
      { path: 'settings.json', options: { baseDir: 14 } }],
    ['readTextFile', () => readTextFile('/a.txt'), 'plugin:fs|read_text_file', { path: '/a.txt', options: {} }],
    ['writeTextFile', () => writeTextFile('customTheme.json', '{}', { baseDir: BaseDirectory.AppData }),
      'plugin:fs|write_text_file', { path: 'customTheme.json', data: '{}', options: { baseDir: 14 } }],
    ['stat', () => stat('/a.png'), 'plugin:fs|stat', { path: '/a.png', options: {} }],
    ['lstat', () => lstat('/a.png'), 'plugin:fs|lstat', { path: '/a.png', options: {} }],
    ['readDir', () => readDir('/images'), 'plugin:fs|read_dir', { path: '/images', options: {} }],
    ['mkdir', () => mkdir('/a/b', { recursive: true }), 'plugin:fs|mkdir', { path: '/a/b', options: { recursive: true } }],
    ['remove', () => remove('/plugins/x', { recursive: true }), 'plugin:fs|remove',
      { path: '/plugins/x', options: { recursive: true } }],
    ['copyFile', () => copyFile('/a.png', 'a.png', { toPathBaseDir: BaseDirectory.AppLocalData }), 'plugin:fs|copy_file',
      { fromPath: '/a.png', toPath: 'a.png', options: { toPathBaseDir: 15 } }],
    ['rename', () => rename('/a', '/b'), 'plugin:fs|rename', { oldPath: '/a', newPath: '/b', options: {} }],
  ])('%s', async (_name, run, cmd, args) => {
    host.on(cmd, () => null)
    await run()
    expect(lastCall()).toEqual({ cmd, args })
  })
})

describe('bytes travel as base64', () => {
  test('every byte value survives a write and a read', async () => {
    const bytes = new Uint8Array(256).map((_, i) => i)
    let stored = ''
    host.on('plugin:fs|write_file', (args) => {
      stored = args.data as string
      return null
    })
    host.on('plugin:fs|read_file', () => stored)

    await writeFile('/all.bin', bytes)
    expect(Buffer.from(stored, 'base64')).toEqual(Buffer.from(bytes))
    expect(await readFile('/all.bin')).toEqual(bytes)
  })

  test('files larger than one encoding chunk', async () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 7) % 256)
    let stored = ''
    host.on('plugin:fs|write_file', (args) => {
      stored = args.data as string
      return null
    })
    await writeFile('/big.bin', bytes, { append: true })
    expect(lastCall().args.options).toEqual({ append: true })
    expect(Buffer.from(stored, 'base64').equals(Buffer.from(bytes))).toBe(true)
  })

  test('an empty file', async () => {
    host.on('plugin:fs|read_file', () => '')
    expect(await readFile('/empty')).toEqual(new Uint8Array())
  })
})

describe('files read by parts', () => {
  test('open, seek, read and close speak the wire format with the file id', async () => {
    host.on('plugin:fs|open', () => 7)
    host.on('plugin:fs|seek', (args) => (args.whence === SeekMode.End ? 1000 : args.offset))
    host.on('plugin:fs|read', () => Buffer.from([0, 255, 16]).toString('base64'))
    host.on('plugin:resources|close', () => null)

    const file = await open('/a.zip')
    expect(await file.seek(-22, SeekMode.End)).toBe(1000)
    expect(await file.read(3)).toEqual(new Uint8Array([0, 255, 16]))
    await file.close()
    expect(host.calls).toEqual([
      { cmd: 'plugin:fs|open', args: { path: '/a.zip', options: {} } },
      { cmd: 'plugin:fs|seek', args: { rid: 7, offset: -22, whence: 2 } },
      { cmd: 'plugin:fs|read', args: { rid: 7, len: 3 } },
      { cmd: 'plugin:resources|close', args: { rid: 7 } },
    ])
  })
})

describe('answers and failures', () => {
  test('stat answers the host record as it stands', async () => {
    const info = { isFile: true, isDirectory: false, isSymlink: false, size: 1234, mtime: 1700000100987, atime: 1, readonly: false, mode: 0o100644 }
    host.on('plugin:fs|stat', () => info)
    expect(await stat('/photo.png')).toEqual(info)
  })

  test('readDir answers the entries', async () => {
    const entries = [{ name: 'a.png', isFile: true, isDirectory: false, isSymlink: false }]
    host.on('plugin:fs|read_dir', () => entries)
    expect(await readDir('/images')).toEqual(entries)
  })

  test('a failure rejects with the host text', async () => {
    host.on('plugin:fs|remove', () => {
      throw 'failed to remove at path: /gone with error: No such file or directory'
    })
    await expect(remove('/gone')).rejects.toBe('failed to remove at path: /gone with error: No such file or directory')
  })
})
