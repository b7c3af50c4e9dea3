import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startSession } from '../support/session.js'
import { startProgram, waitFor, invokeIn } from '../support/program.js'
import { startTrayWatcher } from '../support/trayWatcher.js'


describe('switching the language', () => {
  let session
  let watcher
  let program
  let list
  let tags
  let item

  before(async () => {
    session = await startSession()
    watcher = await startTrayWatcher(session.env.DBUS_SESSION_BUS_ADDRESS)
    program = await startProgram(session)
    list = await program.page('/list')
    await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'tags', url: '/tags' } })
    tags = await program.page('/tags')
    await tags.waitForSelector('#title-bar', { timeout: 20000 })
    item = await watcher.waitForItem()
  })

  after(async () => {
    await program?.stop()
    watcher?.stop()
    await session?.stop()
  })

  test('English in one window reaches every open window and the tray menu', async () => {
    const pageText = () => tags.evaluate(() => document.body.innerText)
    const trayLabels = async () => (await item.entries()).map((entry) => entry.label).join('|')
    const chinesePage = await pageText()
    const chineseTray = await trayLabels()
    assert.match(chineseTray, /[\u4e00-\u9fff]/)

    // What the settings window's language switch does: store, tell the host, tell every window.
    await list.evaluate(async () => {
      const host = window.__vellumine
      await host.invoke('plugin:store|load', { path: 'settings.json' })
      await host.invoke('plugin:store|set', { path: 'settings.json', key: 'languages', value: 'enUS' })
      await host.invoke('update_current_locale', { locale: 'enUS' })
      await host.emit('language-changed', 'enUS')
    })
    assert.equal(await invokeIn(list, 'get_ui_locale'), 'enUS')
    await waitFor('the tray menu in English', async () => !/[\u4e00-\u9fff]/.test(await trayLabels()), 5000)
    await waitFor('the tags window in English', async () => (await pageText()) !== chinesePage, 5000)
  })
})
