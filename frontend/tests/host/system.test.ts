import { afterEach, beforeEach, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import { getIdentifier, getName, getVersion } from '@/host/app'
import { arch, exeExtension, family, locale, platform, type, version } from '@/host/os'
import { exit, relaunch } from '@/host/process'
import { openUrl, revealItemInDir } from '@/host/opener'
import { FakeTransport } from '../support/fakeTransport'

let host: FakeTransport

beforeEach(() => {
  host = new FakeTransport('list')
  setTransport(host)
})

afterEach(() => setTransport(undefined))

test.each([
  [getName, 'plugin:app|name', 'Vellumine'],
  [getVersion, 'plugin:app|version', '0.3.0'],
  [getIdentifier, 'plugin:app|identifier', 'com.marn.Vellumine'],
  [version, 'plugin:os|version', '12'],
  [arch, 'plugin:os|arch', 'x86_64'],
  [family, 'plugin:os|family', 'unix'],
  [type, 'plugin:os|os_type', 'linux'],
  [locale, 'plugin:os|locale', 'en-US'],
  [exeExtension, 'plugin:os|exe_extension', ''],
])('%o answers %s with {}', async (ask, cmd, answer) => {
  host.on(cmd, () => answer)
  expect(await ask()).toBe(answer)
  expect(host.calls).toEqual([{ cmd, args: {} }])
})

test('the platform is known without a call', () => {
  expect(platform()).toBe('linux')
  setTransport(new FakeTransport('list', 'macos'))
  expect(platform()).toBe('macos')
  expect(host.calls).toEqual([])
})

test('exit sends its code, 0 unless given; relaunch asks for a restart', async () => {
  host.on('plugin:process|exit', () => null).on('plugin:process|restart', () => null)
  await exit()
  await exit(2)
  await relaunch()
  expect(host.calls).toEqual([
    { cmd: 'plugin:process|exit', args: { code: 0 } },
    { cmd: 'plugin:process|exit', args: { code: 2 } },
    { cmd: 'plugin:process|restart', args: {} },
  ])
})

test('openUrl sends the address and rejects with the refusal', async () => {
  host.on('plugin:opener|open_url', (args) => {
    if (!String(args.url).startsWith('https://')) throw `Not allowed to open url ${args.url}`
    return null
  })
  await openUrl(new URL('https://example.com/a?b'))
  expect(host.calls[0]).toEqual({ cmd: 'plugin:opener|open_url', args: { url: 'https://example.com/a?b' } })
  await expect(openUrl('file:///etc/passwd')).rejects.toBe('Not allowed to open url file:///etc/passwd')
})

test('revealItemInDir sends the path', async () => {
  host.on('plugin:opener|reveal_item_in_dir', () => null)
  await revealItemInDir('/home/u/images/a.png')
  expect(host.calls).toEqual([{ cmd: 'plugin:opener|reveal_item_in_dir', args: { path: '/home/u/images/a.png' } }])
})
