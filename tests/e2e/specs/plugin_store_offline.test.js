import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'

// Screenshots for a person to look at; never part of the repository.
const shots = process.env.VELLUMINE_SHOTS ?? join(tmpdir(), 'vellumine-shots')
const storeLabels = JSON.parse(readFileSync(new URL('../../../resources/locales/zhCN.json', import.meta.url), 'utf8')).pages.pluginStore
// Nothing listens on port 1: the catalogue's address is allowed, and no connection can be made.
const CLOSED = 'http://127.0.0.1:1'

describe('the plugin store without a connection', () => {
  let desktop
  let store

  before(async () => {
    mkdirSync(shots, { recursive: true })
    desktop = await startDesktop({
      env: { VELLUMINE_TEST_PLUGIN_CATALOGUE_URL: `${CLOSED}/plugins-list.json`, VELLUMINE_TEST_EXTRA_FETCH_ORIGINS: CLOSED },
    })
    await invokeIn(desktop.list, 'plugin:webview|create_webview_window', {
      options: { label: 'pluginStore', url: '/plugin-store', width: 800, height: 600 },
    })
    store = await desktop.program.page('/plugin-store')
    await store.waitForSelector('[data-list="local"]')
  })

  after(() => desktop?.stop())

  test('the store tab says the store could not be reached, and the log says why', async () => {
    await store.evaluate((label) => [...document.querySelectorAll('.n-tabs-tab')].find((t) => t.textContent.trim() === label).click(), storeLabels.storeTabTitle)
    const shown = await store.waitForSelector('[data-list="store"] [data-failure]')
    assert.equal(await shown.evaluate((node) => node.textContent.trim()), storeLabels.storeUnreachableHint)
    assert.doesNotMatch(await store.$eval('[data-list="store"]', (node) => node.textContent), new RegExp(storeLabels.storeNoPluginHint))
    const line = await waitFor('the log line', async () =>
      desktop.program.output.join('').split('\n').find((text) => text.includes('插件商店无法访问: ')))
    assert.match(line, /\[ERROR [^\]]+\] 插件商店无法访问: .+/)
    await store.screenshot({ path: join(shots, 'plugin-store-unreachable-light.png') })
  })
})
