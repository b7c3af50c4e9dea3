// Every call of a page is answered, once, in its order, while the other windows keep the host busy:
// the settings page's store, shortcut, event, registry, file and notification calls, hundreds in
// flight in every lane (the page's order, the path threads, the calls beside the lane), while the
// list window emits events to every window and stores copies; and a page that reloads with calls
// still in flight gets every call of its new document answered.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { waitFor } from '../support/program.js'
import { openSettingsWindow } from '../support/settingsWindow.js'
import { copyToClipboard } from '../support/xclip.js'

const COPIES = 40
const ROUNDS = 6
const CALLS_PER_KIND = 25

// Runs in the page: fires ROUNDS rounds of calls of every kind without waiting for any, and keeps
// in window.callsUnderLoad what is still unanswered, what was answered twice and which reads saw
// something other than what the page had written before them.
function fireCalls(rounds, perKind, tag) {
  const host = window.__vellumine
  const state = (window.callsUnderLoad = { fired: 0, settled: 0, twice: 0, unanswered: new Map(), misread: [] })
  const store = 'calls-under-load.json'
  const large = 'x'.repeat(300_000)
  const call = (cmd, args, check) => {
    const id = state.fired++
    state.unanswered.set(id, cmd)
    let answered = false
    const settle = (ok, value) => {
      if (answered) return void state.twice++
      answered = true
      state.unanswered.delete(id)
      state.settled++
      if (check) check(ok, value)
    }
    host.invoke(cmd, args).then((value) => settle(true, value), (error) => settle(false, error))
  }
  // The calls of one kind, made one after the other without waiting.
  const kinds = {
    store(round, i) {
      const key = `${tag}-${round}-${i}`
      call('plugin:store|load', { path: store, options: { defaults: {}, autoSave: true } })
      call('plugin:store|set', { path: store, key, value: i })
      // A read made after a write sees it, whatever else runs between them.
      call('plugin:store|get', { path: store, key }, (ok, value) => {
        if (!ok || value[0] !== i) state.misread.push({ key, ok, value })
      })
    },
    largeArguments(round, i) {
      if (i % 5 !== 0) return
      call('plugin:store|set', { path: store, key: `${tag}-large`, value: large })
    },
    shortcuts() {
      call('plugin:global-shortcut|is_registered', { shortcut: 'Super+V' })
      call('plugin:global-shortcut|unregister', { shortcuts: ['Ctrl+Alt+Shift+F12'] })
    },
    events(round, i) {
      call('plugin:event|emit', { event: 'calls-under-load', payload: { round, i } })
    },
    registry() {
      call('valid_clipboard_regedit', {})
    },
    paths() {
      call('plugin:fs|exists', { path: store, options: { baseDir: 14 } })
    },
    // Beside the lane: it asks the desktop's notification service over the session bus.
    outside() {
      call('plugin:notification|is_permission_granted', {})
    },
    refused() {
      call('no_such_command', {})
    },
  }
  for (let round = 0; round < rounds; round++)
    for (let i = 0; i < perKind; i++) for (const fire of Object.values(kinds)) fire(round, i)
}

// What the page's calls came to: the commands still unanswered, by name and count.
const callsState = (page) =>
  page.evaluate(() => {
    const state = window.callsUnderLoad
    const unanswered = {}
    for (const cmd of state.unanswered.values()) unanswered[cmd] = (unanswered[cmd] ?? 0) + 1
    return { fired: state.fired, settled: state.settled, twice: state.twice, misread: state.misread, unanswered }
  })

async function allAnswered(page) {
  try {
    return await waitFor('every call of the page to be answered', async () => {
      const state = await callsState(page)
      return state.settled === state.fired ? state : undefined
    })
  } catch (error) {
    throw new Error(`${error.message}: ${JSON.stringify(await callsState(page))}`)
  }
}

describe('every call of a page is answered while other windows keep the host busy', () => {
  let desktop
  let settings

  before(async () => {
    desktop = await startDesktop({ notifications: true, settings: { autoHideWindow: false } })
    await listStarted(desktop.list)
    settings = await openSettingsWindow(desktop)
  })

  after(() => desktop?.stop())

  test('hundreds of calls in every lane, while the list window emits to every window and stores copies', async () => {
    const { list, session } = desktop
    // The list window emits to every window, some events too large for a window's channel, until
    // the settings page's calls are all answered.
    await list.evaluate(() => {
      window.emitting = true
      const large = 'y'.repeat(2_000_000)
      let n = 0
      const next = () => {
        if (!window.emitting) return
        const payload = n % 10 === 0 ? { n, large } : { n }
        n++
        window.__vellumine.emit('calls-under-load-noise', payload).then(next, next)
      }
      for (let i = 0; i < 4; i++) next()
    })
    const copies = (async () => {
      for (let i = 0; i < COPIES; i++) await copyToClipboard(session, `copy under load ${i} ${Math.random()}`)
    })()
    await settings.evaluate(fireCalls, ROUNDS, CALLS_PER_KIND, 'busy')
    const state = await allAnswered(settings)
    await copies
    await list.evaluate(() => (window.emitting = false))
    assert.equal(state.twice, 0)
    assert.deepEqual(state.misread, [])
  })

  test('a page that reloads with calls in flight gets every call of its new document answered', async () => {
    await settings.evaluate(fireCalls, 2, CALLS_PER_KIND, 'before-reload')
    await settings.reload()
    await settings.waitForFunction(() => !!window.__vellumine)
    await settings.evaluate(fireCalls, 2, CALLS_PER_KIND, 'after-reload')
    const state = await allAnswered(settings)
    assert.equal(state.twice, 0)
    assert.deepEqual(state.misread, [])
  })
})
