import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { waitFor, invokeIn } from '../support/program.js'


describe('switching the language', () => {
  let desktop
  let program
  let list
  let tags
  let item

  before(async () => {
    desktop = await startDesktop({ trayWatcher: true })
    ;({ program, list } = desktop)
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'tags', url: '/tags' } })
    tags = await program.page('/tags')
    await tags.waitForSelector('#title-bar')
    item = await desktop.watcher.waitForItem()
  })

  after(() => desktop?.stop())

  test('English in one window reaches every open window and the tray menu of a panel that keeps its layout', async () => {
    const pageText = () => tags.evaluate(() => document.body.innerText)
    const panel = await item.keptMenu()
    const trayLabels = () => panel.entries().map((entry) => entry.label).join('|')
    const chinesePage = await pageText()
    const chineseTray = trayLabels()
    assert.match(chineseTray, /[\u4e00-\u9fff]/)
    const exitId = panel.entries().at(-1).id

    // What the settings window's language switch does: store, tell the host, tell every window.
    await list.evaluate(async () => {
      const host = window.__vellumine
      await host.invoke('plugin:store|load', { path: 'settings.json' })
      await host.invoke('plugin:store|set', { path: 'settings.json', key: 'languages', value: 'enUS' })
      await host.invoke('update_current_locale', { locale: 'enUS' })
      await host.emit('language-changed', 'enUS')
    })
    assert.equal(await invokeIn(list, 'get_ui_locale'), 'enUS')
    await waitFor('the tray menu in English', async () => !/[\u4e00-\u9fff]/.test(trayLabels()))
    assert.equal(panel.entries().at(-1).label, 'Quit')
    await waitFor('the tags window in English', async () => (await pageText()) !== chinesePage)

    // The entry the panel read before the switch still ends the program.
    await panel.click(exitId)
    const { code } = await program.exited
    assert.equal(code, 0)
    // Both windows' pages went before the profile they live in.
    assert.doesNotMatch(program.output.join(''), /Release of profile/)
  })
})
