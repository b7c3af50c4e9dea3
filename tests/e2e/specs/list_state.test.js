import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { waitFor, invokeIn } from '../support/program.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'
import { listStarted, noteKeyTimes, pastSearchKeyGap } from '../support/listPage.js'

const run = (file, args, env) =>
  new Promise((resolve, reject) => execFile(file, args, { env }, (error) => (error ? reject(error) : resolve())))

describe('the list window at work', () => {
  let desktop
  let session
  let program
  let list
  let dataFolder

  const xdotool = (...args) => run('xdotool', args, session.env)
  const isVisible = () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' })
  const readJson = (name) => {
    const file = join(dataFolder, name)
    return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : undefined
  }

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    ;({ session, program, list } = desktop)
    dataFolder = join(session.folders.data, 'com.marn.Vellumine')
    // The spinner goes once the start has ended, however it ended.
    await listStarted(list)
  })

  after(async () => {
    await desktop?.stop()
  })

  test('the start completes and records every global shortcut as available', async () => {
    const record = await waitFor('the shortcut records', async () => {
      const stored = readJson('keyAvailable.json')
      return stored && Object.keys(stored).length === 10 ? stored : undefined
    })
    assert.equal(record.wake_up_routine_key_available, true)
    for (let n = 1; n <= 9; n++) assert.equal(record[`quick_paste${n}_key_available`], true, `digit ${n}`)
    assert.ok(program.output.join('').includes('列表页面初始化完成'))
    assert.ok(!program.output.join('').includes('列表页面初始化失败'))
  })

  test('the wake shortcut shows the window at the cursor inside the screen, and hides it again', async () => {
    assert.equal(await isVisible(), false)
    await xdotool('mousemove', '1200', '700')
    await xdotool('key', 'alt+c')
    await waitFor('the window to show', isVisible)
    const size = await invokeIn(list, 'plugin:window|outer_size', { label: 'list' })
    const position = await waitFor('the window at the cursor', async () => {
      const at = await invokeIn(list, 'plugin:window|outer_position', { label: 'list' })
      return at.x !== -1000 ? at : undefined
    })
    // A 1280 x 800 screen: pulled back from the right and bottom edges.
    assert.deepEqual(position, { x: 1280 - size.width, y: 800 - size.height })

    await xdotool('key', 'alt+c')
    await waitFor('the window to hide', async () => (await isVisible()) === false)
  })

  test('quick paste copies the n-th shown entry back to the clipboard', async () => {
    for (const text of ['quick alpha', 'quick beta']) {
      await copyToClipboard(session, text)
      await waitFor(`the row of ${text}`, async () => {
        const rows = await invokeIn(list, 'plugin:sql|select', {
          db: 'sqlite:clipboard.db',
          query: 'SELECT id FROM clipboard_items WHERE content = $1',
          values: [text],
        })
        return rows.length === 1 && (await list.evaluate((id) => !!document.getElementById(String(id)), rows[0].id))
      })
    }
    await xdotool('key', 'ctrl+alt+2')
    await waitFor('the second entry on the clipboard', async () => String(await readClipboard(session)) === 'quick alpha')
  })
  test('Ctrl+F typed at full speed opens the search box, and Escape closes it', async () => {
    await xdotool('key', 'alt+c')
    await waitFor('the window to show', isVisible)
    await list.waitForFunction(() => document.hasFocus(), { polling: 50 })
    await noteKeyTimes(list)
    await xdotool('key', '--delay', '0', 'ctrl+f')
    await list.waitForSelector('#search-input', { polling: 50 })
    await pastSearchKeyGap(list)
    await xdotool('key', '--delay', '0', 'Escape')
    await list.waitForSelector('#search-input', { hidden: true, polling: 50 })
    await xdotool('key', 'alt+c')
    await waitFor('the window to hide', async () => (await isVisible()) === false)
  })
})
