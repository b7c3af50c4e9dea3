import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'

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
})
