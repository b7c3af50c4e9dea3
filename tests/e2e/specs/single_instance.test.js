import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { startDesktop } from '../support/desktop.js'
import { executable, waitFor, invokeIn } from '../support/program.js'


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

    const second = spawn(executable, ['--flag1', '--flag2', 'extra'], {
      env: { ...session.env, QTWEBENGINE_DISABLE_SANDBOX: '1', QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu' },
      stdio: 'ignore',
    })
    const code = await new Promise((resolve) => second.once('exit', resolve))
    assert.equal(code, 0)

    let state
    await waitFor('the main window to show and take the focus', async () => {
      state = {
        visible: await invokeIn(list, 'plugin:window|is_visible', { label: 'list' }),
        focused: await invokeIn(list, 'plugin:window|is_focused', { label: 'list' }),
      }
      return state.visible && state.focused
    }, 10000).catch((error) => { throw new Error(`${error.message}: ${JSON.stringify(state)}`) })
    assert.equal(program.child.exitCode, null, 'the running instance goes on')
    assert.deepEqual(await invokeIn(list, 'plugin:window|get_all_windows'), ['list'])
  })
})
