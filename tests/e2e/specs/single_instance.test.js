import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { startOlderInstance } from '../support/helpers.js'
import { startSession } from '../support/session.js'
import { executable, waitFor, invokeIn } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { listStarted } from '../support/listPage.js'
import { placedPosition } from '../support/x11Windows.js'

// A later start of the program in SESSION; resolves with its exit code and what it wrote.
function startAgain(session, args = []) {
  const second = spawn(executable, args, {
    env: { ...session.env, QTWEBENGINE_DISABLE_SANDBOX: '1', QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stdout = ''
  let stderr = ''
  second.stdout.setEncoding('utf8').on('data', (text) => { stdout += text })
  second.stderr.setEncoding('utf8').on('data', (text) => { stderr += text })
  // Once its output has all been read, which can be after the exit.
  return new Promise((resolve) => second.once('close', (code, signal) => resolve({ code, signal, stdout, stderr })))
}

const isVisible = (page) => invokeIn(page, 'plugin:window|is_visible', { label: 'list' })

describe('single instance', () => {
  let desktop
  let session
  let program
  let list

  before(async () => {
    desktop = await startDesktop({ windowManager: true })
    ;({ session, program, list } = desktop)
  })

  after(() => desktop?.stop())

  test('a second start hands over, ends with 0, and the running main window comes forward', async () => {
    await invokeIn(list, 'plugin:window|hide', { label: 'list' })
    assert.equal(await invokeIn(list, 'plugin:window|is_visible', { label: 'list' }), false)

    const { code } = await startAgain(session, ['--flag1', '--flag2', 'extra'])
    assert.equal(code, 0)

    let state
    await waitFor('the main window to show and take the focus', async () => {
      state = {
        visible: await invokeIn(list, 'plugin:window|is_visible', { label: 'list' }),
        focused: await invokeIn(list, 'plugin:window|is_focused', { label: 'list' }),
      }
      return state.visible && state.focused
    }).catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(state)}`) })
    // Still parked from the start: shown whole on the 1280 x 800 screen, wherever the window manager put it.
    const at = await placedPosition(session, list, 'list', 'Vellumine')
    const size = await invokeIn(list, 'plugin:window|outer_size', { label: 'list' })
    assert.ok(at.x >= 0 && at.y >= 0 && at.x + size.width <= 1280 && at.y + size.height <= 800, JSON.stringify({ at, size }))
    assert.equal(program.child.exitCode, null, 'the running instance goes on')
    assert.deepEqual(await invokeIn(list, 'plugin:window|get_all_windows'), ['list'])
  })

  test('two sessions with runtime folders of their own each keep their own instance', async () => {
    const other = await startDesktop()
    try {
      await invokeIn(list, 'plugin:window|hide', { label: 'list' })
      await invokeIn(other.list, 'plugin:window|hide', { label: 'list' })
      assert.equal(other.program.child.exitCode, null, 'the other session runs an instance of its own')

      const { code } = await startAgain(session)
      assert.equal(code, 0)
      await waitFor('the main window of this session to show', () => isVisible(list))
      assert.equal(await isVisible(other.list), false, "the other session's window stays hidden")

      const again = await startAgain(other.session)
      assert.equal(again.code, 0)
      await waitFor("the other session's main window to show", () => isVisible(other.list))
      assert.equal(program.child.exitCode, null)
      assert.equal(other.program.child.exitCode, null)
    } finally {
      await other.stop()
    }
  })

  test('a second start while the running instance is stopped gives up with code 1 and starts nothing', async () => {
    process.kill(program.child.pid, 'SIGSTOP')
    let result
    try {
      result = await startAgain(session)
    } finally {
      process.kill(program.child.pid, 'SIGCONT')
    }
    assert.equal(result.code, 1, `signal ${result.signal}: ${result.stderr}`)
    assert.match(result.stderr, new RegExp(`^Vellumine is already running \\(process ${program.child.pid}\\) but did not answer within \\d+ seconds; nothing was started\\.$`, 'm'))
    // No log line: it built nothing.
    assert.equal(result.stdout, '')
    // The running instance goes on as before.
    await invokeIn(list, 'plugin:window|hide', { label: 'list' })
    assert.equal(await isVisible(list), false)
    assert.equal(program.child.exitCode, null)
  })

  // A hand-over or a tray click can come before the starting page parks its window.
  test('a window shown before its page parks it stays shown where it is', async () => {
    const hold = { label: 'list' }
    await invokeIn(list, 'plugin:window|show', hold)
    await waitFor('the main window to show', () => isVisible(list))
    const at = await invokeIn(list, 'plugin:window|outer_position', hold)
    // It parks the window, if at all, before it answers.
    await invokeIn(list, 'init_main_window', {})
    assert.equal(await isVisible(list), true)
    assert.deepEqual(await invokeIn(list, 'plugin:window|outer_position', hold), at)
    await invokeIn(list, 'plugin:window|hide', hold)
  })
})

// A crash or a full disk while the lock file was written leaves it empty or damaged; no instance
// holds it, so a start takes it over.
describe('a lock file that no instance holds', () => {
  for (const [name, content] of [['empty', Buffer.alloc(0)], ['random bytes', randomBytes(64)]]) {
    test(`${name}: the program starts, shows its tray and records a copy`, async () => {
      const desktop = await startDesktop({
        trayWatcher: true,
        prepare: (session) => writeFileSync(join(session.folders.runtime, `com.marn.Vellumine-${process.getuid()}.lock`), content),
      })
      try {
        const item = await desktop.watcher.waitForItem()
        assert.equal((await item.entries()).length, 6)
        const text = `copied past a ${name} lock file`
        // The list page hears copies once its start has run.
        await listStarted(desktop.list)
        await copyToClipboard(desktop.session, text)
        await waitFor('the copy in the history', async () => {
          const rows = await invokeIn(desktop.list, 'plugin:sql|select', {
            db: 'sqlite:clipboard.db', query: 'SELECT content FROM clipboard_items WHERE content = $1', values: [text],
          })
          return Array.isArray(rows) && rows.length === 1
        })

        // It holds the lock now: a second start hands over.
        assert.equal((await startAgain(desktop.session)).code, 0)
        await waitFor('the main window to show', () => isVisible(desktop.list))
      } finally {
        await desktop.stop()
      }
    })
  }
})

// The previous version held its lock with Qt's lock file, which this version's own lock never
// meets: it must still be seen, so that two instances never record the clipboard side by side.
describe('a running instance of the previous version', () => {
  let session
  let older

  before(async () => {
    session = await startSession()
    older = await startOlderInstance(session)
  })

  after(() => session?.stop())

  test('a new start hands over to it and ends with 0, leaving its lock as it was', async () => {
    const lock = readFileSync(older.lockPath, 'utf8')
    assert.match(lock, new RegExp(`^${older.pid}\n`))
    const { code, stdout, stderr } = await startAgain(session, ['--flag1', '--flag2'])
    assert.equal(code, 0, stderr)
    assert.equal(stdout, '', 'it built nothing')
    await waitFor('the hand-over', async () => older.handOvers.length === 1)
    assert.deepEqual(older.handOvers[0].arguments.slice(1), ['--flag1', '--flag2'])
    assert.equal(readFileSync(older.lockPath, 'utf8'), lock)
    assert.equal(older.child.exitCode, null, 'the older instance goes on')
  })

  test('when it does not answer, a new start names it and starts nothing', async () => {
    process.kill(older.pid, 'SIGSTOP')
    let result
    try {
      result = await startAgain(session)
    } finally {
      process.kill(older.pid, 'SIGCONT')
    }
    assert.equal(result.code, 1, `signal ${result.signal}: ${result.stderr}`)
    assert.match(result.stderr, new RegExp(`^Vellumine is already running \\(process ${older.pid}\\) but did not answer within \\d+ seconds; nothing was started\\.$`, 'm'))
    assert.equal(result.stdout, '')
  })
})
