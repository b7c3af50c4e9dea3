import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'

// A logout, a closed terminal and Ctrl+C end the program as its own exit does.
describe('ended by a signal', () => {
  for (const signal of ['SIGTERM', 'SIGHUP', 'SIGINT']) {
    test(`${signal} right after a settings change: the change is in settings.json and the lock is gone`, async () => {
      const desktop = await startDesktop()
      try {
        const { program, list, session } = desktop
        // The first start writes its defaults into the settings first: the change comes after them.
        await listStarted(list)
        // The store saves a moment after the change; the signal comes before that.
        await list.evaluate(async () => {
          await window.__vellumine.invoke('plugin:store|load', { path: 'settings.json' })
          await window.__vellumine.invoke('plugin:store|set', { path: 'settings.json', key: 'maxHistoryItems', value: 321 })
        })
        program.child.kill(signal)
        assert.deepEqual(await program.exited, { code: 0, signal: null })

        const settings = JSON.parse(readFileSync(join(session.folders.data, 'com.marn.Vellumine', 'settings.json'), 'utf8'))
        assert.equal(settings.maxHistoryItems, 321)
        assert.deepEqual(readdirSync(session.folders.runtime).filter((name) => name.endsWith('.lock')), [])
      } finally {
        await desktop.stop()
      }
    })
  }
})
