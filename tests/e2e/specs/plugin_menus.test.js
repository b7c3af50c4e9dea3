import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { closeCardMenu, openCardMenu } from '../support/listMenu.js'
import { invokeIn, waitFor } from '../support/program.js'
import { addSamplePluginRow, placeSamplePlugin, SAMPLE_PLUGIN_ID, sampleLabels } from '../support/samplePlugin.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'

const fixtures = new URL('../fixtures/', import.meta.url).pathname
// Screenshots for a person to look at; never part of the repository.
const shots = process.env.VELLUMINE_SHOTS ?? join(tmpdir(), 'vellumine-shots')
const labels = sampleLabels.zhCN

describe('plugins in the list window and the plugin page', () => {
  let root
  let pluginFolder
  let desktop
  let list

  const cards = () => list.$$eval('.clipboard-card', (all) => all.map((card) => ({ id: card.id, type: card.dataset.type, text: card.textContent })))

  async function copyAndWait(what, data, type) {
    await copyToClipboard(desktop.session, data, type)
    return waitFor(`a card for ${what}`, async () => (await cards()).find((card) => (type ? card.type === 'image' : card.text.includes(data))))
  }

  const openMenu = (card) => openCardMenu(list, card.id)

  async function pick(text) {
    const entries = await list.$$('.context-menu .menu-entry')
    for (const entry of entries) {
      if ((await entry.evaluate((node) => node.textContent.trim())) === text) return entry.click()
    }
    throw new Error(`no menu entry ${text}`)
  }

  const pluginEntries = (entries) => entries.filter(([action]) => action === 'plugin').map(([, text]) => text)
  async function closePluginView() {
    await invokeIn(list, 'plugin:window|close', { label: 'pluginView' })
    await waitFor('the plugin window to close', async () => !(await invokeIn(list, 'plugin:window|get_all_windows')).includes('pluginView'))
  }

  const emitFromList = (event, payload) => list.evaluate((event, payload) => window.__vellumine.emit(event, payload), event, payload)

  before(async () => {
    mkdirSync(shots, { recursive: true })
    root = mkdtempSync(join(tmpdir(), 'vellumine-plugins-'))
    pluginFolder = join(root, 'plugins')
    mkdirSync(pluginFolder)
    const installed = placeSamplePlugin(pluginFolder)
    // A secret beside the plugin folder, and links to it from inside the plugin.
    writeFileSync(join(root, 'secret.txt'), 'not for pages')
    symlinkSync(join(root, 'secret.txt'), join(installed, 'leak.js'))
    symlinkSync(root, join(installed, 'up'))
    desktop = await startDesktop({ settings: { pluginPath: pluginFolder, autoHideWindow: false } })
    list = desktop.list
    await list.waitForSelector('.list-view', { polling: 50 })
    await addSamplePluginRow(list)
    // The list page registers the plugins it finds at its start.
    await list.reload()
    await list.waitForSelector('.list-view', { polling: 50 })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
  })

  after(async () => {
    await desktop?.stop()
    if (root) rmSync(root, { recursive: true, force: true })
  })

  test("/plugin-files/ serves the plugin's files as scripts and styles, and nothing from outside its folder", async () => {
    // XMLHttpRequest: the engine's fetch() does not reach the program's own scheme.
    const fetchIn = (path) =>
      list.evaluate(
        (path) =>
          new Promise((resolve) => {
            const request = new XMLHttpRequest()
            request.open('GET', path)
            request.onload = () => resolve({ status: request.status, type: request.getResponseHeader('content-type'), body: request.responseText })
            request.onerror = () => resolve({ error: 'failed' })
            request.send()
          }),
        path,
      )

    const bundle = await fetchIn(`/plugin-files/${SAMPLE_PLUGIN_ID}/${SAMPLE_PLUGIN_ID}.bundle.js`)
    assert.equal(bundle.status, 200, JSON.stringify(bundle))
    assert.match(bundle.type, /^text\/javascript/)
    assert.equal(bundle.body, readFileSync(join(pluginFolder, SAMPLE_PLUGIN_ID, `${SAMPLE_PLUGIN_ID}.bundle.js`), 'utf8'))
    assert.match((await fetchIn(`/plugin-files/${SAMPLE_PLUGIN_ID}/${SAMPLE_PLUGIN_ID}.css`)).type, /^text\/css/)
    assert.equal((await fetchIn(`/plugin-files/${SAMPLE_PLUGIN_ID}/locales/enUS.json`)).status, 200)

    for (const path of [
      `/plugin-files/${SAMPLE_PLUGIN_ID}/missing.js`,
      `/plugin-files/${SAMPLE_PLUGIN_ID}/..%2F..%2Fsecret.txt`,
      `/plugin-files/${SAMPLE_PLUGIN_ID}/leak.js`,
      `/plugin-files/${SAMPLE_PLUGIN_ID}/up/secret.txt`,
      `/plugin-files/..%2Fsecret.txt/x`,
      `/plugin-files/${SAMPLE_PLUGIN_ID}`,
      '/plugin-files/',
    ]) {
      const answer = await fetchIn(path)
      assert.ok(answer.error, `${path} answered ${JSON.stringify(answer)}`)
    }
    // A climbing path the engine resolves itself never reaches the plugin files.
    const climbed = await fetchIn(`/plugin-files/${SAMPLE_PLUGIN_ID}/../../secret.txt`)
    assert.ok(!climbed.body?.includes('not for pages'))
    await waitFor('the refusal in the log', async () => desktop.program.output.join('').includes('refused a path outside its folder under /plugin-files/'))
  })

  test("a text card's invoke entry puts the executable's text on the clipboard", async () => {
    const card = await copyAndWait('a text', 'text for the sample plugin')
    const entries = await openMenu(card)
    assert.deepEqual(pluginEntries(entries), [labels.textView, labels.textCopy])
    assert.equal(entries.findIndex(([action]) => action === 'plugin'), entries.findIndex(([action]) => action === 'edit') + 1)
    await list.screenshot({ path: join(shots, 'plugin-menu-text.png') })
    await pick(labels.textCopy)
    const copied = `sample-tool copied item ${card.id}`
    await waitFor('the plugin text on the clipboard', async () => String(await readClipboard(desktop.session)) === copied)
    // Its card arrives on top a moment later and moves every card down: the next right-click has
    // to see the list settled, or it opens the menu of the card that moved under the pointer.
    await waitFor('a card for the plugin text', async () => (await cards()).some((shown) => shown.text.includes(copied)))
  })

  test('the openWindow entry opens the plugin page; picking it again only reloads it', async (t) => {
    t.after(() => closePluginView())
    const card = (await cards()).find((shown) => shown.text.includes('text for the sample plugin'))
    await openMenu(card)
    await pick(labels.textView)
    const view = await desktop.program.page('/plugin-view')
    const hosted = await view.waitForSelector(`${SAMPLE_PLUGIN_ID}-plugin-ui .sample-tool-page`)
    assert.equal(await hosted.evaluate((node) => node.dataset.itemId), card.id)
    const content = () => view.$eval('[data-field="content"]', (node) => node.textContent)
    await waitFor('the row read by the plugin', async () => (await content()) === 'text for the sample plugin')
    assert.equal(await view.$eval('[data-field="filePath"]', (node) => node.textContent), 'null')
    await waitFor('the plugin title', async () => (await view.$eval('.window-title', (node) => node.textContent)) === labels.pageTitle)
    // The style sheet came too.
    assert.equal(await view.$eval(`${SAMPLE_PLUGIN_ID}-plugin-ui`, (node) => getComputedStyle(node).display), 'block')
    const address = view.url()
    assert.match(address, new RegExp(`/plugin-view\\?pluginId=${SAMPLE_PLUGIN_ID}&itemId=${card.id}&filePath=null&$`))
    await view.screenshot({ path: join(shots, 'plugin-page-light.png') })

    const other = await copyAndWait('another text', 'a second text for the plugin')
    await openMenu(other)
    await pick(labels.textView)
    await view.waitForSelector(`.sample-tool-page[data-reloads="1"][data-item-id="${other.id}"]`)
    assert.equal(view.url(), address)
    await waitFor('the second row read by the plugin', async () => (await content()) === 'a second text for the plugin')

    // A theme switch announced by another window recolours the plugin's own app.
    const buttonColour = () => view.$eval('.sample-tool-action', (node) => getComputedStyle(node).backgroundColor)
    assert.equal(await buttonColour(), 'rgb(92, 92, 92)')
    await emitFromList('theme-changed', 'dark')
    await waitFor('the dark button', async () => (await buttonColour()) === 'rgb(129, 129, 129)')
    await view.screenshot({ path: join(shots, 'plugin-page-dark.png') })
    await emitFromList('theme-changed', 'light')
    await waitFor('the light button', async () => (await buttonColour()) === 'rgb(92, 92, 92)')
  })

  test("an image card's entries: a reply that opens the plugin page at its own address and size", async (t) => {
    t.after(() => closePluginView())
    const card = await copyAndWait('a picture', readFileSync(join(fixtures, 'dot.png')), 'image/png')
    const entries = await openMenu(card)
    assert.deepEqual(pluginEntries(entries), [labels.imageView, labels.imageOpen])
    await list.screenshot({ path: join(shots, 'plugin-menu-image.png') })
    await pick(labels.imageOpen)
    const view = await desktop.program.page('/plugin-view')
    await view.waitForSelector('.sample-tool-page')
    assert.ok(view.url().endsWith(`&&from=reply&item=${card.id}`), view.url())
    const [row] = await invokeIn(list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT file_path FROM clipboard_items WHERE id = $1', values: [Number(card.id)] })
    assert.equal(await view.$eval('[data-field="filePath"]', (node) => node.textContent), row.file_path)
    assert.equal(await invokeIn(list, 'plugin:window|title', { label: 'pluginView' }), 'Sample picture window')
    const size = await invokeIn(list, 'plugin:window|inner_size', { label: 'pluginView' })
    const scale = await invokeIn(list, 'plugin:window|scale_factor', { label: 'pluginView' })
    assert.deepEqual([size.width / scale, size.height / scale], [520, 400])
  })

  test("a language switch relabels the entries and re-titles the open plugin page from the plugin's own labels", async (t) => {
    // What the settings window's language switch does: store, tell the host, tell every window.
    const switchTo = (id) =>
      list.evaluate(async (id) => {
        const host = window.__vellumine
        await host.invoke('plugin:store|load', { path: 'settings.json' })
        await host.invoke('plugin:store|set', { path: 'settings.json', key: 'languages', value: id })
        await host.invoke('update_current_locale', { locale: id })
        await host.emit('language-changed', id)
      }, id)
    t.after(async () => {
      await switchTo('zhCN')
      await closePluginView()
    })
    const card = (await cards()).find((shown) => shown.type === 'text')
    await openMenu(card)
    await pick(labels.textView)
    const view = await desktop.program.page('/plugin-view')
    await view.waitForSelector('.sample-tool-page')
    const title = () => view.$eval('.window-title', (node) => node.textContent)
    await waitFor('the Chinese title', async () => (await title()) === labels.pageTitle)

    await switchTo('enUS')
    const english = sampleLabels.enUS
    await waitFor('the English title', async () => (await title()) === english.pageTitle)
    await waitFor("the plugin's own view in English", async () => (await view.$eval('.sample-tool-page h2', (node) => node.textContent)) === english.pageTitle)
    await view.screenshot({ path: join(shots, 'plugin-page-english.png') })
    await waitFor('the entries in English', async () => {
      const entries = pluginEntries(await openMenu(card))
      return entries.join('|') === [english.textView, english.textCopy].join('|')
    })
  })

  test('disabling the plugin removes its entries at once; enabling brings them back', async () => {
    const card = (await cards()).find((shown) => shown.type === 'text')
    await emitFromList('toggle-plugin-enable', { pluginId: SAMPLE_PLUGIN_ID, enable: false })
    assert.deepEqual(pluginEntries(await openMenu(card)), [])
    await closeCardMenu(list)
    await emitFromList('toggle-plugin-enable', { pluginId: SAMPLE_PLUGIN_ID, enable: true })
    await waitFor('the entries back', async () => pluginEntries(await openMenu(card)).length === 2)
  })
})
