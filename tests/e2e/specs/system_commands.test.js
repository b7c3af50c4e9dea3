import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'

describe('system commands on a private system bus', () => {
  let desktop
  let list
  let stubs

  before(async () => {
    // xdg-open as the fallback finds it: it records its arguments and exits with the code in a file.
    stubs = join(process.env.TMPDIR ?? '/tmp', `vellumine-stubs-${process.pid}`)
    mkdirSync(stubs, { recursive: true })
    writeFileSync(join(stubs, 'exit-code'), '0')
    // It also notes how it was started: the descriptors a program it runs holds (ls's own is 3), its
    // session and the signals it ignores.
    const script = [
      '#!/bin/sh',
      `printf '%s\\n' "$@" > "${stubs}/arguments"`,
      `(exec ls /proc/self/fd) > "${stubs}/descriptors"`,
      `echo "session $(cut -d' ' -f6 /proc/$$/stat) of $$" > "${stubs}/started"`,
      `grep SigIgn /proc/$$/status >> "${stubs}/started"`,
      `exit "$(cat "${stubs}/exit-code")"`,
    ]
    writeFileSync(join(stubs, 'xdg-open'), `${script.join('\n')}\n`)
    chmodSync(join(stubs, 'xdg-open'), 0o755)
    desktop = await startDesktop({ login1: true, fileManager: true, env: { PATH: `${stubs}:${process.env.PATH}` } })
    ;({ list } = desktop)
  })

  after(async () => {
    await desktop?.stop()
    if (stubs) rmSync(stubs, { recursive: true, force: true })
  })

  test('check_admin answers whether the program runs as root', async () => {
    assert.equal(await invokeIn(list, 'check_admin'), process.getuid() === 0)
  })

  test('restart_computer asks logind for an interactive reboot and reports a refusal', async () => {
    assert.equal(await invokeIn(list, 'restart_computer'), null)
    assert.deepEqual(desktop.login1.reboots, [{ interactive: true }])

    desktop.login1.refuseWith('Interactive authentication required.')
    assert.deepEqual(await invokeIn(list, 'restart_computer'), { error: '重启失败: Interactive authentication required.' })

    await desktop.login1.stop()
    const gone = await invokeIn(list, 'restart_computer')
    assert.match(gone.error, /^重启失败: .*org\.freedesktop\.login1/)
    assert.equal(desktop.login1.reboots.length, 2)
  })

  test('open_folder shows the item through the file manager, else runs xdg-open on its folder', async () => {
    const item = join(desktop.session.root, 'My Files', 'a.txt')
    assert.equal(await invokeIn(list, 'open_folder', { path: item }), null)
    assert.deepEqual(desktop.fileManager.shown, [{ uris: [`file://${encodeURI(item)}`], startupId: '' }])

    await desktop.fileManager.stop()
    assert.equal(await invokeIn(list, 'open_folder', { path: item }), null)
    assert.equal(readFileSync(join(stubs, 'arguments'), 'utf8'), `${join(desktop.session.root, 'My Files')}\n`)
    // A program of its own: no descriptor of ours (the debugging socket), a session of its own, no
    // signal ignored.
    assert.deepEqual(readFileSync(join(stubs, 'descriptors'), 'utf8').split('\n').filter(Boolean).sort(), ['0', '1', '2', '3'])
    const started = readFileSync(join(stubs, 'started'), 'utf8')
    const [, sid, pid, ignored] = started.match(/^session (\d+) of (\d+)\nSigIgn:\s+([0-9a-f]+)\n$/) ?? []
    assert.ok(sid && sid === pid, started)
    // The standard signals (1 to 31) at their defaults; the C library keeps two real-time ones of its own.
    assert.equal(BigInt(`0x${ignored}`) & 0x7fffffffn, 0n, started)

    writeFileSync(join(stubs, 'exit-code'), '4')
    assert.deepEqual(await invokeIn(list, 'open_folder', { path: item }), { error: 'Failed to run explorer' })
  })
})
