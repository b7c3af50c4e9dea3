import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSession } from '../support/session.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'

const run = (file, args, env) =>
  new Promise((resolve, reject) => execFile(file, args, { env }, (error) => (error ? reject(error) : resolve())))

describe('the wake shortcut from the first moment', () => {
  let session
  let program

  before(async () => {
    session = await startSession()
    const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
    mkdirSync(dataFolder, { recursive: true })
    writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false }))
    program = await startProgram(session)
  })

  after(async () => {
    await program?.stop()
    await session?.stop()
  })

  test('Alt+C pressed before the list page is ready shows the window once it is; the page then owns the shortcut', async () => {
    // The main window exists only once the tray shows and the shortcut is held. Its page is kept from
    // running on while the key is pressed, so the press comes before the page could register it.
    const list = await program.page('/list')
    const debug = await list.createCDPSession()
    await debug.send('Debugger.enable')
    // The page stops at the next statement it runs.
    await debug.send('Debugger.pause')
    await run('xdotool', ['key', 'alt+c'], session.env)
    await waitFor('the press noted while the page waits', async () =>
      program.output.join('').includes('shortcut "Alt+C" pressed before its window registered it'),
    )
    await debug.send('Debugger.resume')
    await debug.send('Debugger.disable')
    await debug.detach()

    const isVisible = () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' })
    await waitFor('the window to show', isVisible)
    // The page's own registration hears the next press: it hides the window again.
    await run('xdotool', ['key', 'alt+c'], session.env)
    await waitFor('the window to hide', async () => (await isVisible()) === false)
  })
})
