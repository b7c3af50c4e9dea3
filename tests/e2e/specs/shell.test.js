import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startSession } from '../support/session.js'
import { closingAction, startProgram, waitFor, invokeIn } from '../support/program.js'


const ROUTES = [
  ['settings', '/settings'], ['tags', '/tags'], ['about', '/about'], ['updater', '/updater'],
  ['itemSearch', '/item-search'], ['themeEditor', '/theme-editor'], ['pluginStore', '/plugin-store'],
  ['preview', '/preview?filePath=%2Ftmp%2Fa.txt&isFolder=false'], ['itemEditor', '/item-editor?itemId=1'],
  ['pluginView', '/plugin-view'],
]

describe('front-end shell', () => {
  let session
  let program
  let list

  before(async () => {
    session = await startSession()
    program = await startProgram(session)
    list = await program.page('/list')
    await list.waitForSelector('#app [data-page="list"]')
  })

  after(async () => {
    await program?.stop()
    await session?.stop()
  })

  test('every route boots its layout and title bar without a console error', async () => {
    for (const [label, url] of ROUTES) {
      await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label, url, width: 600, height: 500 } })
      const page = await program.page(url.split('?')[0])
      const errors = []
      page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()) })
      page.on('pageerror', (error) => errors.push(String(error)))
      // Load it once more with the listeners attached from the start. A whole boot (theme, labels,
      // the page's first reads) beside the windows already open is slow on a loaded machine.
      await page.reload()
      await page.waitForSelector('#title-bar')
      await page.waitForSelector(`[data-page="${label}"]`)
      assert.deepEqual(errors, [], `${url}: ${errors.join('\n')}`)
    }
  })

  test("the title bar's close button destroys its window", async () => {
    const about = await program.page('/about')
    await closingAction(() => about.click('#title-bar .close-button'))
    await waitFor('the about window to close', async () =>
      !(await invokeIn(list, 'plugin:window|get_all_windows')).includes('about'))
  })

  test('a theme change in one window reaches every open window and sets the theme variables', async () => {
    const settings = await program.page('/settings')
    const background = (page) => page.evaluate(() =>
      getComputedStyle(document.documentElement).getPropertyValue('--theme-universal-background').trim())
    const before = await background(settings)
    assert.notEqual(before, '')
    await list.evaluate(() => window.__vellumine.emit('theme-changed', 'dark'))
    await waitFor('the dark theme in the settings window', async () => (await background(settings)) !== before)
    const tags = await program.page('/tags')
    assert.equal(await background(tags), await background(settings))
  })
})
