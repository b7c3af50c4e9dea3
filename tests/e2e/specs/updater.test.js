import { after, before, describe, test } from 'node:test'
import { spawn } from 'node:child_process'
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor, withOutputOf } from '../support/program.js'
import { endProcesses, processesRunning } from '../support/processes.js'
import {
  makeKeyPair,
  makeProgramFolder,
  manifestFor,
  startUpdateFixture,
  updaterEnvironment,
} from '../support/updateServer.js'

// Runs a download through the page's bridge and sums up what it reported.
const downloadIn = (page, rid) =>
  page.evaluate(async (rid) => {
    const events = []
    const unlisten = await window.__vellumine.listen(`updater://download/${rid}`, (e) => events.push(e.payload))
    const summary = () => ({
      names: [...new Set(events.map((e) => e.event))],
      contentLength: events.find((e) => e.event === 'Started')?.data.contentLength,
      progress: events.filter((e) => e.event === 'Progress').reduce((sum, e) => sum + e.data.chunkLength, 0),
      last: events.at(-1)?.event,
    })
    try {
      await window.__vellumine.invoke('plugin:updater|download', { rid })
      return summary()
    } catch (error) {
      return { ...summary(), error: String(error) }
    } finally {
      unlisten()
    }
  }, rid)

const listing = (folder) => readdirSync(folder).sort()

describe('updates', () => {
  let fixture
  let work
  let certificates
  let keys
  let server
  let installed
  let archive

  before(async () => {
    fixture = await startUpdateFixture()
    ;({ work, certificates, keys, server, archive } = fixture)
    installed = makeProgramFolder(join(work.path, 'install', 'Vellumine'))
  })

  after(() => fixture?.stop())

  const startInstalled = (manifest) => {
    server.routes['/latest.json'] = { body: manifest }
    return startDesktop({
      program: installed.program,
      env: updaterEnvironment({
        endpoints: [server.url('/down.json'), server.url('/latest.json')],
        pubkey: keys.pubkey,
        caFile: certificates.caFile,
      }),
    })
  }

  test('a download with a bad signature fails and changes nothing', async () => {
    const other = makeKeyPair(work.path, 'other')
    const desktop = await startInstalled(manifestFor('0.4.0', server.url('/update.tar.gz'), other.sign(archive)))
    const before = listing(installed.folder)
    try {
      const update = await invokeIn(desktop.list, 'plugin:updater|check')
      assert.equal(update.version, '0.4.0')
      const outcome = await downloadIn(desktop.list, update.rid)
      assert.match(outcome.error, /signed with another key/)
      assert.ok(!outcome.names.includes('Finished'))
      assert.deepEqual(await invokeIn(desktop.list, 'plugin:updater|install', { rid: update.rid }), {
        error: 'this update has not been downloaded',
      })
      assert.deepEqual(listing(installed.folder), before)
      assert.deepEqual(listing(join(work.path, 'install')), ['Vellumine'])
    } finally {
      await desktop.stop()
    }
  })

  test('check, download and install, then the restarted program runs from the new folder and answers', async () => {
    const desktop = await startInstalled(manifestFor('0.4.0', server.url('/update.tar.gz'), keys.sign(archive)))
    const oldProcess = desktop.program.child.pid
    let newProcess
    try {
      const update = await invokeIn(desktop.list, 'plugin:updater|check')
      assert.deepEqual(
        { version: update.version, currentVersion: update.currentVersion, date: update.date, body: update.body },
        { version: '0.4.0', currentVersion: '0.3.0', date: '2025-03-01T10:00:00Z', body: 'Release 0.4.0' },
      )

      const size = statSync(archive).size
      assert.deepEqual(await downloadIn(desktop.list, update.rid), {
        names: ['Started', 'Progress', 'Finished'],
        contentLength: size,
        progress: size,
        last: 'Finished',
      })
      assert.equal(await invokeIn(desktop.list, 'plugin:updater|install', { rid: update.rid }), null)
      assert.equal(readFileSync(join(installed.folder, 'update-marker.txt'), 'utf8'), 'came with 0.4.0')
      assert.ok(!existsSync(join(`${installed.folder}.previous`, 'update-marker.txt')))
      assert.ok(existsSync(join(`${installed.folder}.previous`, 'vellumine.install')))

      // The restart starts the same path, which now holds the new folder's program.
      await invokeIn(desktop.list, 'plugin:process|restart').catch(() => {})
      assert.deepEqual(await desktop.program.exited, { code: 0, signal: null })
      // Both programs write to the output the test reads: a wait that fails shows what they said.
      const withOutput = withOutputOf(desktop.program)
      newProcess = await waitFor('the restarted program', async () => processesRunning(installed.program)[0]).catch(withOutput)
      assert.notEqual(newProcess, oldProcess)
      assert.equal(statSync(`/proc/${newProcess}/exe`).ino, statSync(installed.program).ino)

      // Once set up, it answers as the running instance: a second start hands over and ends with 0.
      // Its list page's start ends last; before that its windows and pages keep it busy.
      const starts = () => desktop.program.output.join('').split('列表页面初始化完成').length - 1
      await waitFor('the restarted program to set up', async () => starts() >= 2).catch(withOutput)
      const second = spawn(installed.program, [], { env: desktop.session.env, stdio: 'ignore' })
      assert.equal(await new Promise((resolve) => second.once('exit', resolve)), 0)
      assert.doesNotThrow(() => process.kill(newProcess, 0), 'the restarted program goes on')
    } finally {
      // Not our child: it is ended, and waited for, before the session's folders go.
      if (newProcess) await endProcesses([newProcess])
      await desktop.stop()
    }
  })
})
