import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor, closingAction } from '../support/program.js'

const DB = 'sqlite:clipboard.db'
const select = (page, query, values = []) => invokeIn(page, 'plugin:sql|select', { db: DB, query, values })

// The tags, search and editor windows talk to the list window only through the database and events.
describe('tags, advanced search and editor pages', () => {
  let desktop
  let program
  let list

  // Opens a window as the window service does and answers its page once the page has drawn SELECTOR.
  async function openWindow(label, url, selector) {
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label, url, width: 650, height: 500 } })
    const page = await program.page(new URL(url, 'app://localhost').pathname)
    await page.waitForSelector(selector)
    return page
  }

  // Every event the list window hears, with its payload.
  const heard = (name) => list.evaluate((name) => window.heard.filter((e) => e.event === name).map((e) => e.payload), name)

  before(async () => {
    desktop = await startDesktop()
    ;({ program, list } = desktop)
    await list.evaluate(() => {
      window.heard = []
      for (const name of ['reload-tags', 'search-update', 'update-content'])
        window.__vellumine.listen(name, (event) => window.heard.push({ event: name, payload: event.payload }))
    })
  })

  after(async () => {
    await desktop?.stop()
  })

  test('a tag added on the tags page is stored, shown, and reload-tags reaches the list window', async () => {
    const tags = await openWindow('tags', '/tags', '[data-test="panel-toggle"]')
    await tags.click('[data-test="panel-toggle"]')
    await tags.type('[data-test="tag-name"] input', 'Receipts 2024')
    await tags.click('[data-test="tag-save"]')

    await waitFor('reload-tags in the list window', async () => (await heard('reload-tags')).length === 1)
    const rows = await select(list, 'SELECT name, color FROM tags')
    assert.deepEqual(rows, [{ name: 'Receipts 2024', color: 'rgba(128, 128, 128, 1)' }])
    await tags.waitForFunction(
      () => [...document.querySelectorAll('.tag-entry .tag-name')].map((e) => e.textContent).join() === 'Receipts 2024',
      { polling: 50 },
    )

    // A name that is taken is refused by the database: nothing stored, nothing announced.
    await tags.click('[data-test="panel-toggle"]')
    await tags.type('[data-test="tag-name"] input', 'Receipts 2024')
    await tags.click('[data-test="tag-save"]')
    await tags.waitForFunction(() => document.body.textContent.includes('标签创建失败'), { polling: 50 })
    assert.equal((await select(list, 'SELECT COUNT(*) AS n FROM tags'))[0].n, 1)
    assert.equal((await heard('reload-tags')).length, 1)
    await invokeIn(list, 'plugin:window|close', { label: 'tags' })
  })

  test('an advanced search sends its filter to the list window; Escape resets it and closes the window', async () => {
    const search = await openWindow('itemSearch', '/item-search', '#search-input')
    await search.type('#search-input', 'invoice')
    await search.click('[data-type="link"]')
    await search.click('[data-type="text"]')
    await search.click('[data-test="search-button"]')

    await waitFor('search-update in the list window', async () => (await heard('search-update')).length === 1)
    assert.deepEqual(await heard('search-update'), [
      { text: 'invoice', types: ['link', 'text'], exactMatch: false, sortField: 'time', sortOrder: 'desc' },
    ])

    await closingAction(() => search.keyboard.press('Escape'))
    await waitFor('the reset in the list window', async () => (await heard('search-update')).length === 2)
    assert.deepEqual((await heard('search-update'))[1], { text: '', types: [], exactMatch: false, sortField: 'time', sortOrder: 'desc' })
    await waitFor('the search window to close', async () => !(await invokeIn(list, 'plugin:window|get_all_windows')).includes('itemSearch'))
  })

  test("closing the advanced search by its title bar's close button resets the list", async () => {
    await waitFor('the history tables', async () =>
      (await select(list, "SELECT name FROM sqlite_master WHERE name = 'clipboard_items'")).length === 1)
    for (const [n, content] of ['invoice 2024', 'train ticket', 'receipt'].entries()) {
      await invokeIn(list, 'plugin:sql|execute', {
        db: DB,
        query: "INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES ($1, $2, $3, 'text')",
        values: [content, content.length, Date.now() - n],
      })
    }
    const shownCards = () => list.$$eval('.clipboard-card', (cards) => cards.length)
    await list.evaluate(() => window.__vellumine.emit('reload-items'))
    await waitFor('every card', async () => (await shownCards()) >= 3)
    const all = await shownCards()

    const search = await openWindow('itemSearch', '/item-search', '#search-input')
    await search.type('#search-input', 'invoice 2024')
    await search.click('[data-test="search-button"]')
    await waitFor('the one matching card', async () => (await shownCards()) === 1)

    await closingAction(() => search.click('#title-bar .close-button'))
    await waitFor('the search window to close', async () => !(await invokeIn(list, 'plugin:window|get_all_windows')).includes('itemSearch'))
    await waitFor('every card again', async () => (await shownCards()) === all)
  })

  test('an edit saved in the editor changes the stored row and emits update-content', async () => {
    // The tables exist once a window has opened the history (the tags page did).
    await waitFor('the history tables', async () =>
      (await select(list, "SELECT name FROM sqlite_master WHERE name = 'clipboard_items'")).length === 1)
    const insert = (content) =>
      invokeIn(list, 'plugin:sql|execute', {
        db: DB,
        query: "INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES ($1, $2, $3, 'text')",
        values: [content, content.length, Date.now()],
      })
    const { lastInsertId: first } = await insert('draft line')
    const { lastInsertId: second } = await insert('second row')

    const editor = await openWindow('itemEditor', `/item-editor?itemId=${first}`, '[data-test="editor-text"]')
    await editor.waitForFunction(() => document.querySelector('[data-test="editor-text"]').value === 'draft line', { polling: 50 })
    await editor.click('[data-test="editor-text"]')
    await editor.keyboard.press('End')
    await editor.keyboard.press('Enter')
    await editor.keyboard.press('Tab')
    await editor.keyboard.type('indented')
    await editor.click('[data-test="save-button"]')

    await waitFor('update-content in the list window', async () => (await heard('update-content')).length === 1)
    assert.deepEqual(await heard('update-content'), [{ itemId: first }])
    assert.deepEqual(await select(list, 'SELECT content, chars FROM clipboard_items WHERE id = $1', [first]), [
      { content: 'draft line\n    indented', chars: 23 },
    ])
    assert.equal(await editor.$eval('.line-number.active', (e) => e.textContent.trim()), '2')

    // Editing another row while the editor is open switches it in place.
    await list.evaluate((itemId) => window.__vellumine.emit('reload-editor', { itemId }), second)
    await editor.waitForFunction(() => document.querySelector('[data-test="editor-text"]').value === 'second row', { polling: 50 })
    assert.equal(new URL(editor.url()).search, `?itemId=${second}`)
  })
})
