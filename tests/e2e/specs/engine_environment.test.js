import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { endProcesses, processesRunning, processesWithEnvironment } from '../support/processes.js'
import { executable, invokeIn, waitFor } from '../support/program.js'

const asRoot = process.getuid() === 0

// An xdg-open first on the program's PATH that writes down the environment it was started with.
function environmentRecorder() {
  const folder = mkdtempSync(join(tmpdir(), 'vellumine-environment-'))
  const script = join(folder, 'xdg-open')
  // Written whole before its name shows.
  writeFileSync(script, `#!/bin/sh\nenv > '${folder}/'$$.part && mv '${folder}/'$$.part '${folder}/'$$.env\n`)
  chmodSync(script, 0o755)
  return {
    env: { PATH: `${folder}:${process.env.PATH}` },
    // The environment of each program started so far, as name -> value.
    started: () =>
      readdirSync(folder)
        .filter((name) => name.endsWith('.env'))
        .map((name) => {
          const lines = readFileSync(join(folder, name), 'utf8').split('\n').filter(Boolean)
          return Object.fromEntries(lines.map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]))
        }),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  }
}

describe("the engine's own variables", () => {
  let recorder
  let desktop

  before(async () => {
    recorder = environmentRecorder()
    // As root, started as a start-at-login entry starts it: without the variable that turns the
    // engine's sandbox off.
    desktop = await startDesktop({ env: { ...recorder.env, QTWEBENGINE_DISABLE_SANDBOX: asRoot ? undefined : '1' } })
  })

  after(async () => {
    await desktop?.stop()
    recorder?.remove()
  })

  test('the program comes up, its pages with the script flags it added', async () => {
    assert.equal(await desktop.list.evaluate(() => typeof window.gc), 'function')
  })

  test('programs it starts get the user\'s own environment', async () => {
    await invokeIn(desktop.list, 'plugin:opener|open_url', { url: 'https://example.org/' })
    const revealed = join(desktop.session.root, 'revealed.txt')
    writeFileSync(revealed, 'x')
    await invokeIn(desktop.list, 'plugin:opener|reveal_item_in_dir', { path: revealed })
    const started = await waitFor('both programs started', async () => {
      const all = recorder.started()
      return all.length === 2 ? all : undefined
    })
    for (const env of started) {
      assert.equal(env.QTWEBENGINE_CHROMIUM_FLAGS, '--disable-gpu')
      assert.equal(env.QTWEBENGINE_DISABLE_SANDBOX, asRoot ? undefined : '1')
    }
  })

  test('started as root, it says in the log that the sandbox is off', { skip: !asRoot && 'runs as root only' }, async () => {
    const said = desktop.program.output.join('').split('\n').filter((line) => line.includes('sandbox is switched off'))
    assert.equal(said.length, 1, said.join('\n'))
    assert.match(said[0], /\[WARN vellumine_lib::lib\] running as root: the web engine's sandbox is switched off/)
  })
})

// Without QTWEBENGINE_CHROMIUM_FLAGS the engine takes its flags from the program's arguments, after
// "--webEngineArgs": the program adds its own there, and the environment stays as it was given.
describe("the engine's flags given as the program's arguments", () => {
  let recorder
  let desktop
  const given = ['--webEngineArgs', '--disable-gpu']

  before(async () => {
    recorder = environmentRecorder()
    desktop = await startDesktop({
      args: given,
      env: { ...recorder.env, QTWEBENGINE_CHROMIUM_FLAGS: undefined, QTWEBENGINE_DISABLE_SANDBOX: asRoot ? undefined : '1' },
    })
  })

  after(async () => {
    await desktop?.stop()
    recorder?.remove()
  })

  test('its pages have the script flags it added, and programs it starts get neither flags nor variables of its own', async () => {
    assert.equal(await desktop.list.evaluate(() => typeof window.gc), 'function')
    await invokeIn(desktop.list, 'plugin:opener|open_url', { url: 'https://example.org/' })
    const [env] = await waitFor('the opener started', async () => {
      const all = recorder.started()
      return all.length === 1 ? all : undefined
    })
    assert.equal(env.QTWEBENGINE_CHROMIUM_FLAGS, undefined)
    assert.equal(env.QTWEBENGINE_DISABLE_SANDBOX, asRoot ? undefined : '1')
  })

  test('a relaunch is started with the arguments the program was given, and no more', async () => {
    const { program, list, session } = desktop
    await invokeIn(list, 'plugin:process|restart').catch(() => {})
    await program.exited
    // This session's program only: other spec files run programs of their own meanwhile.
    const ofThisSession = () => processesWithEnvironment(`XDG_DATA_HOME=${session.folders.data}`)
    const relaunched = await waitFor('the relaunched program', async () =>
      processesRunning(executable).find((id) => id !== program.child.pid && ofThisSession().includes(id)))
    try {
      const commandLine = readFileSync(`/proc/${relaunched}/cmdline`, 'utf8').split('\0').slice(1, -1)
      assert.deepEqual(commandLine, given)
    } finally {
      await endProcesses([relaunched])
    }
  })
})
