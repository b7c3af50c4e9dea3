import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { answerFileDialog } from '../support/fileDialog.js'
import { closeCardMenu, openCardMenu } from '../support/listMenu.js'
import { invokeIn, waitFor } from '../support/program.js'
import { SAMPLE_PLUGIN_ID, sampleLabels, sampleManifest, samplePluginPackage } from '../support/samplePlugin.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'

const DB = 'sqlite:clipboard.db'
// Screenshots for a person to look at; never part of the repository.
const shots = process.env.VELLUMINE_SHOTS ?? join(tmpdir(), 'vellumine-shots')
const storeLabels = JSON.parse(readFileSync(new URL('../../../resources/locales/zhCN.json', import.meta.url), 'utf8')).pages.pluginStore
const labels = sampleLabels.zhCN
const fill = (label, values) => Object.entries(values).reduce((text, [key, value]) => text.replace(`\${${key}}`, value), label)

// The store, the plugin store window and the list window, with the sample plugin served on 127.0.0.1.
describe('the plugin store', () => {
  let server
  let origin
  let root
  let pluginFolder
  let desktop
  let list
  let store
  // What the catalogue offers; a test changes it and reopens the store's page.
  let offered = { version: sampleManifest.version, download: 'package' }
  // While set, package downloads wait for it, so a test can look at a running operation.
  let held = null

  const emitFromList = (event, payload) => list.evaluate((event, payload) => window.__vellumine.emit(event, payload), event, payload)
  const background = () => store.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--theme-universal-background').trim())

  // NAME-light.png, then the same in the dark theme, for a person to look at.
  async function shoot(name) {
    await store.screenshot({ path: join(shots, `${name}-light.png`) })
    const light = await background()
    await emitFromList('theme-changed', 'dark')
    await waitFor('the dark theme', async () => (await background()) !== light)
    await store.screenshot({ path: join(shots, `${name}-dark.png`) })
    await emitFromList('theme-changed', 'light')
    await waitFor('the light theme', async () => (await background()) === light)
  }

  const select = (query, values = []) => invokeIn(list, 'plugin:sql|select', { db: DB, query, values })
  const row = async () => (await select('SELECT * FROM plugins WHERE plugin_id = $1', [SAMPLE_PLUGIN_ID]))[0]
  const installedManifest = () => JSON.parse(readFileSync(join(pluginFolder, SAMPLE_PLUGIN_ID, 'manifest.json'), 'utf8'))

  // The list window's plugin entries on a text card, read from its context menu.
  let card
  async function listEntries() {
    const entries = await openCardMenu(list, card.id)
    await closeCardMenu(list)
    return entries.filter(([action]) => action === 'plugin').map(([, text]) => text)
  }
  const waitForEntries = (what, expected) =>
    waitFor(what, async () => JSON.stringify(await listEntries()) === JSON.stringify(expected))

  // The installed plugin answers: its invoke entry runs rust/<id>_plugin, whose text lands on the clipboard.
  async function invokeEntryWorks() {
    await openCardMenu(list, card.id)
    const entries = await list.$$('.context-menu .menu-entry[data-action="plugin"]')
    for (const entry of entries) {
      if ((await entry.evaluate((node) => node.textContent.trim())) === labels.textCopy) await entry.click()
    }
    await waitFor('the plugin text on the clipboard', async () => String(await readClipboard(desktop.session)) === `sample-tool copied item ${card.id}`)
    await copyToClipboard(desktop.session, 'after the plugin')
  }

  async function openStore() {
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'pluginStore', url: '/plugin-store', width: 800, height: 600 } })
    store = await desktop.program.page('/plugin-store')
    await store.waitForSelector('[data-list="local"]')
  }

  // The page mounts again and loads the catalogue again.
  async function reopenStore() {
    // The page boots afresh (theme, labels, database): on a machine loaded several times over its
    // database set-up alone has taken a minute, so each bound only catches a hang.
    await store.reload()
    await store.waitForSelector('[data-list="local"]')
    await store.waitForSelector(`[data-list="local"] [data-plugin-id="${SAMPLE_PLUGIN_ID}"]`)
  }

  // Pressed in the page: the message bar's stacked messages can lie over the rows' buttons. With
  // LABEL, once the button says it: a reopened page shows a row before the catalogue that decides
  // between "update" and "disable" has come.
  async function pressRowButton(tabName, id, label) {
    const button = `[data-list="${tabName}"] [data-plugin-id="${id}"] button`
    if (label) await store.waitForFunction((button, label) => document.querySelector(button)?.textContent.trim() === label, {}, button, label)
    await store.$eval(button, (button) => button.click())
  }

  const tab = (label) => store.evaluate((label) => [...document.querySelectorAll('.n-tabs-tab')].find((t) => t.textContent.trim() === label).click(), label)

  // Resolves with the message once the message bar shows TEXT; answers its kind.
  async function messageShown(text) {
    return waitFor(`the message "${text}"`, () =>
      store.evaluate(
        (text) => [...document.querySelectorAll('.n-message')].find((m) => m.textContent.trim() === text)?.className.match(/n-message--(\w+)-type/)?.[1],
        text,
      ))
  }

  async function detailAction(key) {
    if (!(await store.$(`[data-pane="detail"] [data-action="${key}"]`))) {
      await store.click('[data-pane="detail"] [data-action="more"]')
      await store.waitForSelector(`.group-option[data-action="${key}"]`, { visible: true })
    }
    await store.click(`[data-pane="detail"] [data-action="${key}"], .group-option[data-action="${key}"]`)
  }

  // Picks FILE in the real file dialog, as a user types its path.
  async function chooseInFileDialog(file) {
    // Clicked in the page: stacked messages can lie over the button for a moment.
    await store.$eval('[data-action="local-install"]', (button) => button.click())
    await answerFileDialog(desktop.session, 'Open', file)
  }

  function packageFile(version) {
    const path = join(root, `sample-tool-${version}-${Date.now()}.zip`)
    writeFileSync(path, samplePluginPackage({ version }))
    return path
  }

  before(async () => {
    mkdirSync(shots, { recursive: true })
    server = createServer((request, response) => {
      if (request.url === '/plugins-list.json') {
        const downloadUrl = offered.download === 'package' ? `${origin}/sample-tool-${offered.version}.zip` : `${origin}/broken.zip`
        response.end(JSON.stringify([
          { ...sampleManifest, features: undefined, version: offered.version, downloadUrl, size: 4096, branch: 'GA' },
          { id: 'elsewhere', name: 'Windows only', version: '1.0.0', downloadUrl, platform: 'Windows', description: '', size: 1, branch: 'GA' },
          // Offered here, and its package is an error page.
          { id: 'linux-notes', name: 'Linux Notes', version: '0.3.0', downloadUrl: `${origin}/broken.zip`, platform: 'Linux', description: 'Notes for Linux', size: 2048, branch: 'GA' },
        ]))
      } else if (request.url.startsWith('/sample-tool-')) {
        const body = samplePluginPackage({ version: request.url.slice('/sample-tool-'.length, -'.zip'.length) })
        Promise.resolve(held?.promise).then(() => response.end(body))
      } else {
        response.statusCode = 502
        response.end('<html><body><h1>502 Bad Gateway</h1></body></html>')
      }
    })
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    origin = `http://127.0.0.1:${server.address().port}`
    root = mkdtempSync(join(tmpdir(), 'vellumine-store-'))
    pluginFolder = join(root, 'plugins')
    mkdirSync(pluginFolder)
    desktop = await startDesktop({
      settings: { pluginPath: pluginFolder, autoHideWindow: false },
      env: { VELLUMINE_TEST_PLUGIN_CATALOGUE_URL: `${origin}/plugins-list.json`, VELLUMINE_TEST_EXTRA_FETCH_ORIGINS: origin },
    })
    list = desktop.list
    await list.waitForSelector('.list-view', { polling: 50 })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await copyToClipboard(desktop.session, 'a text for the plugins')
    card = await waitFor('a text card', async () =>
      (await list.$$eval('.clipboard-card', (all) => all.map((c) => ({ id: c.id, text: c.textContent })))).find((c) => c.text.includes('a text for the plugins')))
    await openStore()
  })

  after(async () => {
    await desktop?.stop()
    server?.close()
    if (root) rmSync(root, { recursive: true, force: true })
  })

  test('opens on the installed tab; with none installed its text button leads to the store, where a plugin installs', async () => {
    await store.waitForSelector('[data-action="go-to-store"]')
    assert.equal(await store.$eval('[data-pane="detail"]', (node) => node.textContent.trim()), storeLabels.detailNoPluginHint)
    await store.click('[data-action="go-to-store"]')
    await store.waitForSelector(`[data-list="store"] [data-plugin-id="${SAMPLE_PLUGIN_ID}"]`)
    // The Windows plugin is not offered here; the first entry is selected; only the Linux one has a tag.
    assert.deepEqual(
      await store.$$eval('[data-list="store"] .plugin-row', (rows) => rows.map((r) => [r.dataset.pluginId, r.querySelector('.platform-tag')?.textContent.trim() ?? null])),
      [[SAMPLE_PLUGIN_ID, null], ['linux-notes', 'Linux']],
    )
    assert.equal(await store.$eval('.detail-name', (node) => node.textContent), sampleManifest.name)
    await shoot('plugin-store-tab')

    // While the download waits, the row and the detail show only the running bar.
    let release
    held = { promise: new Promise((resolve) => (release = resolve)) }
    await pressRowButton('store', SAMPLE_PLUGIN_ID)
    await store.waitForSelector('[data-pane="detail"] .operation-bar')
    await store.waitForSelector(`[data-list="store"] [data-plugin-id="${SAMPLE_PLUGIN_ID}"] .operation-bar`)
    assert.equal(await store.$eval('[data-pane="detail"] .operation-bar', (bar) => bar.textContent.trim()), storeLabels.downloading)
    assert.equal(await store.$('[data-pane="detail"] button'), null)
    await shoot('plugin-store-operation')
    held = null
    const released = Date.now()
    release()
    assert.equal(await messageShown(fill(storeLabels.installSuccessHint, { pluginName: sampleManifest.name })), 'success')
    const installed = await row()
    assert.deepEqual(
      { ...installed, id: undefined, install_time: undefined },
      {
        id: undefined,
        plugin_id: SAMPLE_PLUGIN_ID,
        plugin_name: sampleManifest.name,
        version: '1.0.0',
        use_location: '["list","view-page"]',
        platform: 'General',
        url: `${origin}/sample-tool-1.0.0.zip`,
        enable: 1,
        description: sampleManifest.description,
        install_time: undefined,
      },
    )
    // Stamped as it was installed, however long that took.
    assert.ok(installed.install_time >= released && installed.install_time <= Date.now(), `${installed.install_time} after ${released}`)
    assert.deepEqual(installedManifest(), sampleManifest)
    // The detail shows the installed plugin, with its actions.
    await store.waitForSelector('[data-pane="detail"] [data-action="disable"]')
    assert.equal(await store.$eval(`[data-list="store"] [data-plugin-id="${SAMPLE_PLUGIN_ID}"] button`, (b) => b.textContent.trim()), storeLabels.installedBtn)
    await waitForEntries('the entries in the list window', [labels.textView, labels.textCopy])
    // The package's entries carry no Unix mode; the install made the executable runnable.
    await invokeEntryWorks()

    // A download that is an error page leaves neither a row nor a folder.
    await pressRowButton('store', 'linux-notes')
    assert.equal(await messageShown(storeLabels.installFailedHint), 'error')
    assert.deepEqual(await select('SELECT plugin_id FROM plugins'), [{ plugin_id: SAMPLE_PLUGIN_ID }])
    assert.equal(existsSync(join(pluginFolder, 'linux-notes')), false)
    await store.waitForSelector('[data-pane="detail"] [data-action="install"]')

    await tab(storeLabels.localTabTitle)
    await store.waitForSelector(`[data-list="local"] [data-plugin-id="${SAMPLE_PLUGIN_ID}"].selected`)
    await shoot('plugin-store-local')
  })

  test("the settings dialog shows the plugin's view at each opening, loaded afresh", async () => {
    const opened = []
    for (const run of [1, 2]) {
      await detailAction('settings')
      const view = await store.waitForSelector(`[id^="plugin-settings-container-"] .sample-tool-settings[data-run="${run}"]`)
      opened.push({
        container: await view.evaluate((node) => node.closest('[id^="plugin-settings-container-"]').id),
        scripts: await store.$$eval('head script[data-plugin="sample-tool"][source="third-plugin"]', (all) => all.map((s) => s.getAttribute('src'))),
        styles: await store.$$eval('head link[data-plugin="sample-tool"][source="third-plugin"]', (all) => all.map((s) => s.getAttribute('href'))),
      })
      assert.equal(await store.$eval('.plugin-settings-dialog .n-card-header__main', (node) => node.textContent.trim()), labels.settingsTitle)
      assert.equal(await view.evaluate((node) => node.textContent.trim()), labels.settingsHint)
      if (run === 1) await shoot('plugin-store-settings')
      await store.keyboard.press('Escape')
      await store.waitForSelector('.plugin-settings-dialog', { hidden: true })
    }
    assert.notEqual(opened[0].container, opened[1].container)
    for (const { scripts, styles } of opened) {
      assert.equal(scripts.length, 1)
      assert.match(scripts[0], /^\/plugin-files\/sample-tool\/sample-tool\.bundle\.js\?t=\d+$/)
      assert.deepEqual(styles, ['/plugin-files/sample-tool/sample-tool.css'])
    }
    assert.notEqual(opened[0].scripts[0], opened[1].scripts[0])

    // Without its bundle the dialog shows the error, and the message bar says so too.
    const bundle = join(pluginFolder, SAMPLE_PLUGIN_ID, 'sample-tool.bundle.js')
    renameSync(bundle, `${bundle}.away`)
    try {
      await detailAction('settings')
      assert.equal(await messageShown(storeLabels.settings.loadFailed), 'error')
      const alert = await store.waitForSelector('.plugin-settings-dialog .n-alert')
      assert.equal(await alert.evaluate((node) => node.querySelector('.n-alert-body__title').textContent.trim()), storeLabels.settings.loadError)
      assert.equal(await alert.evaluate((node) => node.querySelector('.n-alert-body__content').textContent.trim()), storeLabels.settings.loadFailed)
      await shoot('plugin-store-settings-error')
      await store.keyboard.press('Escape')
      await store.waitForSelector('.plugin-settings-dialog', { hidden: true })
    } finally {
      renameSync(`${bundle}.away`, bundle)
    }
  })

  test("disabling takes the list window's entries away and enabling brings them back, without a restart", async () => {
    const button = `[data-list="local"] [data-plugin-id="${SAMPLE_PLUGIN_ID}"] button`
    await pressRowButton('local', SAMPLE_PLUGIN_ID)
    await waitFor('the disabled row', async () => (await row()).enable === 0)
    await waitForEntries('no entries', [])
    await store.waitForFunction((button, text) => document.querySelector(button)?.textContent.trim() === text, {}, button, storeLabels.enableBtn)
    // A disabled plugin offers no settings.
    assert.equal(await store.$('[data-pane="detail"] [data-action="settings"], .group-option[data-action="settings"]'), null)
    await pressRowButton('local', SAMPLE_PLUGIN_ID)
    await waitFor('the enabled row', async () => (await row()).enable === 1)
    await waitForEntries('the entries back', [labels.textView, labels.textCopy])
  })

  test('an update from the catalogue replaces the version; one whose download is an error page leaves it working', async () => {
    offered = { version: '1.1.0', download: 'package' }
    await reopenStore()
    assert.match(await store.$eval('.detail-version', (node) => node.textContent), /1\.0\.0 {2}→ 1\.1\.0/)
    await store.click('[data-pane="detail"] [data-action="more"]')
    await store.waitForSelector('.group-option[data-action="uninstall"]', { visible: true })
    await shoot('plugin-store-dropdown')
    await store.click('[data-pane="detail"] [data-action="update"]')
    assert.equal(await messageShown(fill(storeLabels.updateSuccessHint, { pluginName: sampleManifest.name })), 'success')
    assert.equal((await row()).version, '1.1.0')
    assert.equal(installedManifest().version, '1.1.0')
    await store.waitForFunction(() => document.querySelector('.detail-version')?.textContent.trim() === '1.1.0')
    await waitForEntries('the entries after the update', [labels.textView, labels.textCopy])

    offered = { version: '1.2.0', download: 'error page' }
    await reopenStore()
    await pressRowButton('local', SAMPLE_PLUGIN_ID, storeLabels.updateBtn)
    assert.equal(await messageShown(storeLabels.updateFailedHint), 'error')
    await shoot('plugin-store-update-error')
    assert.equal((await row()).version, '1.1.0')
    assert.equal(installedManifest().version, '1.1.0')
    assert.deepEqual(await listEntries(), [labels.textView, labels.textCopy])
    await invokeEntryWorks()
  })

  test('a package from disk through the file dialog: the same or an older version warns, a newer one asks first', async () => {
    await chooseInFileDialog(packageFile('1.1.0'))
    assert.equal(await messageShown(fill(storeLabels.localInstallSameVersionHint, { pluginName: sampleManifest.name, version: '1.1.0' })), 'warning')
    await chooseInFileDialog(packageFile('1.0.9'))
    const older = fill(storeLabels.localInstallOldVersionHint, { pluginName: sampleManifest.name, newVersion: '1.0.9', currentVersion: '1.1.0' })
    assert.equal(await messageShown(older), 'warning')
    assert.equal((await row()).version, '1.1.0')

    await chooseInFileDialog(packageFile('2.0.0'))
    const question = await store.waitForSelector('.n-dialog', { visible: true })
    assert.equal(
      await question.evaluate((node) => node.querySelector('.n-dialog__content').textContent.trim()),
      fill(storeLabels.localInstallUpdateContent, { pluginName: sampleManifest.name, oldVersion: '1.1.0', newVersion: '2.0.0' }),
    )
    await store.evaluate((text) => [...document.querySelectorAll('.n-dialog__action button')].find((b) => b.textContent.trim() === text).click(), storeLabels.localInstallUpdateConfirmBtn)
    assert.equal(await messageShown(fill(storeLabels.localInstallSuccessHint, { pluginName: sampleManifest.name })), 'success')
    const replaced = await row()
    assert.deepEqual([replaced.version, replaced.url, replaced.enable], ['2.0.0', '', 1])
    assert.equal(installedManifest().version, '2.0.0')
    await waitForEntries('the entries of the new version', [labels.textView, labels.textCopy])
    await invokeEntryWorks()
  })

  test('uninstalling removes the entries, the row and the folder', async () => {
    await reopenStore()
    await detailAction('uninstall')
    assert.equal(await messageShown(storeLabels.uninstallSuccessHint), 'success')
    assert.equal(await row(), undefined)
    assert.equal(existsSync(join(pluginFolder, SAMPLE_PLUGIN_ID)), false)
    await store.waitForFunction((text) => document.querySelector('[data-pane="detail"]')?.textContent.trim() === text, {}, storeLabels.detailNoPluginHint)
    await waitForEntries('no entries', [])
  })
})
