import { afterEach, beforeEach, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import {
  appConfigDir,
  appDataDir,
  appLocalDataDir,
  appLogDir,
  basename,
  BaseDirectory,
  dirname,
  extname,
  homeDir,
  isAbsolute,
  join,
  normalize,
  resolve,
  resourceDir,
  sep,
} from '@/host/path'
import { BaseDirectory as FsBaseDirectory } from '@/host/fs'
import { FakeTransport } from '../support/fakeTransport'

let host: FakeTransport

beforeEach(() => {
  host = new FakeTransport('settings')
  setTransport(host)
})

afterEach(() => setTransport(undefined))

test.each([
  [appDataDir, BaseDirectory.AppData, '/home/u/.local/share/com.marn.Vellumine'],
  [appLocalDataDir, BaseDirectory.AppLocalData, '/home/u/.local/state/com.marn.Vellumine'],
  [appConfigDir, BaseDirectory.AppConfig, '/home/u/.config/com.marn.Vellumine'],
  [resourceDir, BaseDirectory.Resource, '/opt/vellumine/resources'],
  [appLogDir, BaseDirectory.AppLog, '/home/u/.local/state/com.marn.Vellumine/logs'],
  [homeDir, BaseDirectory.Home, '/home/u'],
])('%o asks for its folder', async (folderOf, directory, folder) => {
  host.on('plugin:path|resolve_directory', (args) => (args.directory === directory ? folder : 'wrong folder'))
  expect(await folderOf()).toBe(folder)
})

test('the folder numbers are the ones fs uses', () => {
  expect(FsBaseDirectory).toBe(BaseDirectory)
  expect([BaseDirectory.AppData, BaseDirectory.AppLocalData]).toEqual([14, 15])
})

test.each([
  ['join', () => join('/a', 'b', '../c'), 'plugin:path|join', { paths: ['/a', 'b', '../c'] }],
  ['resolve', () => resolve('a', '/b'), 'plugin:path|resolve', { paths: ['a', '/b'] }],
  ['dirname', () => dirname('/a/b'), 'plugin:path|dirname', { path: '/a/b' }],
  ['basename', () => basename('/a/b.png', '.png'), 'plugin:path|basename', { path: '/a/b.png', ext: '.png' }],
  ['extname', () => extname('/a/b.png'), 'plugin:path|extname', { path: '/a/b.png' }],
  ['normalize', () => normalize('/a/./b'), 'plugin:path|normalize', { path: '/a/./b' }],
  ['isAbsolute', () => isAbsolute('a'), 'plugin:path|is_absolute', { path: 'a' }],
])('%s sends its arguments', async (_name, run, cmd, args) => {
  host.on(cmd, () => 'answer')
  expect(await run()).toBe('answer')
  expect(host.calls).toEqual([{ cmd, args }])
})

test('the separator is known without a call', () => {
  expect(sep()).toBe('/')
  setTransport(new FakeTransport('list', 'windows', '\\'))
  expect(sep()).toBe('\\')
  expect(host.calls).toEqual([])
})
