import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, waitFor } from '../support/program.js'

describe('a window that another covers', () => {
  let desktop
  let list

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    list = desktop.list
    await listStarted(list)
    await list.evaluate(() => {
      window.coverNotices = []
      return window.__vellumine.listen('vellumine://window-covered', (event) => window.coverNotices.push(event.payload.covered))
    })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await waitFor('the list window shown', () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' }))
    // Shown this way it stays where it was parked at start, off the screen.
    await invokeIn(list, 'plugin:window|set_position', { label: 'list', x: 100, y: 100 })
    await waitFor('the list window on the screen', async () => (await invokeIn(list, 'plugin:window|outer_position', { label: 'list' })).x === 100)
  })

  after(() => desktop?.stop())

  const notices = () => list.evaluate(() => window.coverNotices)
  const lastNotice = async () => (await notices()).at(-1)
  const open = (label, x, y, width, height) =>
    invokeIn(list, 'plugin:webview|create_webview_window', { options: { label, url: '/about', x, y, width, height, decorations: false, visible: true } })
  const close = async (label) => {
    await invokeIn(list, 'plugin:window|close', { label })
    await waitFor(`${label} closed`, async () => !(await invokeIn(list, 'plugin:window|get_all_windows')).includes(label))
  }

  test('a window over part of it leaves it uncovered', async () => {
    assert.equal((await open('part', 0, 0, 300, 300))?.error, undefined)
    await waitFor('the part window shown', async () => (await invokeIn(list, 'plugin:window|is_visible', { label: 'part' })) === true)
    await close('part')
    assert.ok(!(await notices()).includes(true), JSON.stringify(await notices()))
  })

  test('is told when another window covers all of it, and when that one goes', async () => {
    assert.equal((await open('cover', 0, 0, 1280, 800))?.error, undefined)
    await waitFor('the list told it is covered', async () => (await lastNotice()) === true)
    await close('cover')
    await waitFor('the list told it is uncovered', async () => (await lastNotice()) === false)
  })
})
