import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'

// The first start writes its defaults into the settings first: the change comes after them. The
// store saves a moment after the change; a signal right after comes before that.
async function changeASetting(list) {
  await listStarted(list)
  await list.evaluate(async () => {
    await window.__vellumine.invoke('plugin:store|load', { path: 'settings.json' })
    await window.__vellumine.invoke('plugin:store|set', { path: 'settings.json', key: 'maxHistoryItems', value: 321 })
  })
}

function assertEndedAsItsOwnExitDoes(session) {
  const settings = JSON.parse(readFileSync(join(session.folders.data, 'com.marn.Vellumine', 'settings.json'), 'utf8'))
  assert.equal(settings.maxHistoryItems, 321)
  assert.deepEqual(readdirSync(session.folders.runtime).filter((name) => name.endsWith('.lock')), [])
}

// Sends CHILD the signals of SIGNALS in turn, one every EVERY_MS, from now until it has exited:
// every moment of its end, however long it takes, meets some. Answers how many were sent.
function signalsUntilExit(child, signals, everyMs) {
  let sent = 0
  return new Promise((resolve) => {
    const timer = setInterval(() => {
      if (child.exitCode !== null || child.signalCode !== null) return
      child.kill(signals[sent % signals.length])
      sent++
    }, everyMs)
    child.once('exit', () => {
      clearInterval(timer)
      resolve(sent)
    })
  })
}

// A logout, a closed terminal and Ctrl+C end the program as its own exit does.
describe('ended by a signal', () => {
  for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
    test(`${signal} right after a settings change: the change is in settings.json and the lock is gone`, async () => {
      const desktop = await startDesktop()
      try {
        const { program, list, session } = desktop
        await changeASetting(list)
        program.child.kill(signal)
        assert.deepEqual(await program.exited, { code: 0, signal: null })
        assertEndedAsItsOwnExitDoes(session)
      } finally {
        await desktop.stop()
      }
    })
  }

  // Ctrl+C pressed again and again, a logout after a kill: the end is bounded, and what comes while
  // it runs, up to its last write and the process's exit, changes nothing.
  for (const first of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
    test(`${first} right after a settings change, then SIGTERM, SIGINT and SIGHUP 5 ms apart until it has ended: it ends as with one`, async () => {
      const desktop = await startDesktop()
      try {
        const { program, list, session } = desktop
        await changeASetting(list)
        program.child.kill(first)
        const later = signalsUntilExit(program.child, ['SIGTERM', 'SIGINT', 'SIGHUP'], 5)
        assert.deepEqual(await program.exited, { code: 0, signal: null })
        await later
        assertEndedAsItsOwnExitDoes(session)
      } finally {
        await desktop.stop()
      }
    })
  }
})
