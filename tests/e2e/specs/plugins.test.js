import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { executable, invokeIn, waitFor } from '../support/program.js'
import { zipFile } from '../support/zipFile.js'
import { HANG_MS } from '../support/bounds.js'

// The runner's stand-in plugin: installed as rust/<id>_plugin it echoes what it reads. Its entry
// carries no Unix mode, as in a package made on Windows.
const helper = readFileSync(join(dirname(executable), 'test-helpers', 'plugin_test_helper'))
const manifest = JSON.stringify({ id: 'echo-tool', name: 'Echo', version: '1.0.0', features: [{ page: 'list' }] })
const packageBytes = zipFile([
  { name: 'manifest.json', data: manifest },
  { name: 'rust/echo-tool_plugin', data: helper },
])

// A GET through the program's HTTP client, as the pages make it: {status, base64} or {error}.
function fetchInPage(page, url) {
  return page.evaluate(async (url) => {
    const invoke = window.__vellumine.invoke
    try {
      const rid = await invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [] } })
      const response = await invoke('plugin:http|fetch_send', { rid })
      let body = ''
      for (;;) {
        const part = await invoke('plugin:http|fetch_read_body', { rid: response.rid })
        body += atob(part.chunk)
        if (part.done) break
      }
      return { status: response.status, base64: btoa(body) }
    } catch (error) {
      return { error: String(error) }
    }
  }, url)
}

const bodyText = (answer) => Buffer.from(answer.base64, 'base64').toString('utf8')

describe('plugins through the bridge', () => {
  let server
  let origin
  let pluginFolder
  let desktop

  before(async () => {
    server = createServer((request, response) => {
      if (request.url === '/plugins-list.json') {
        response.setHeader('content-type', 'application/json')
        response.end(JSON.stringify([
          { id: 'echo-tool', name: 'Echo', version: '1.0.0', downloadUrl: `${origin}/echo-tool.zip`, platform: 'Linux', description: '', size: packageBytes.length, branch: 'GA' },
        ]))
      } else if (request.url === '/echo-tool.zip') {
        response.end(packageBytes)
      } else {
        response.statusCode = 502
        response.end('<html><body><h1>502 Bad Gateway</h1></body></html>')
      }
    })
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    origin = `http://127.0.0.1:${server.address().port}`
    pluginFolder = mkdtempSync(join(tmpdir(), 'vellumine-plugins-'))
    desktop = await startDesktop({
      settings: { pluginPath: pluginFolder },
      env: {
        VELLUMINE_TEST_PLUGIN_CATALOGUE_URL: `${origin}/plugins-list.json`,
        VELLUMINE_TEST_EXTRA_FETCH_ORIGINS: origin,
      },
    })
  })

  after(async () => {
    await desktop?.stop()
    server?.close()
    if (pluginFolder) rmSync(pluginFolder, { recursive: true, force: true })
  })

  const invokeEcho = () =>
    invokeIn(desktop.list, 'invoke_external_plugin', {
      pluginId: 'echo-tool',
      pluginName: 'echo-tool_plugin',
      cmd: 'ocr',
      payload: JSON.stringify({ itemId: 7, filePath: '/tmp/a.png' }),
    })

  test('the catalogue comes from the build setting; another origin is refused with the scope text', async () => {
    const address = await invokeIn(desktop.list, 'get_plugin_catalogue_url')
    assert.equal(address, `${origin}/plugins-list.json`)
    const catalogue = await fetchInPage(desktop.list, address)
    assert.equal(catalogue.status, 200)
    assert.equal(JSON.parse(bodyText(catalogue))[0].id, 'echo-tool')

    const elsewhere = `http://127.0.0.1:${server.address().port + 1}/plugins-list.json`
    assert.deepEqual(await fetchInPage(desktop.list, elsewhere), {
      error: `url not allowed on the configured scope: ${elsewhere}`,
    })
  })

  test('a downloaded package installs and its executable answers', async () => {
    const packageFile = join(pluginFolder, '..', `${Date.now()}-echo-tool.zip`)
    writeFileSync(packageFile, packageBytes)
    try {
      assert.deepEqual(await invokeIn(desktop.list, 'read_plugin_package', { path: packageFile }), {
        name: 'manifest.json',
        isDirectory: false,
        text: manifest,
      })
    } finally {
      rmSync(packageFile, { force: true })
    }

    const download = await fetchInPage(desktop.list, `${origin}/echo-tool.zip`)
    assert.equal(await invokeIn(desktop.list, 'install_plugin_package', { pluginId: 'echo-tool', data: download.base64 }), null)
    assert.equal(await invokeEcho(), '{"cmd":"ocr","payload":"{\\"itemId\\":7,\\"filePath\\":\\"/tmp/a.png\\"}"}')
  })

  test("an error page's bytes over the installed plugin are refused and leave it answering", async () => {
    const errorPage = await fetchInPage(desktop.list, `${origin}/echo-tool-broken.zip`)
    assert.equal(errorPage.status, 502)
    const refused = await invokeIn(desktop.list, 'install_plugin_package', { pluginId: 'echo-tool', data: errorPage.base64 })
    assert.match(refused.error, /^The package cannot be read: /)
    assert.equal(readFileSync(join(pluginFolder, 'echo-tool', 'manifest.json'), 'utf8'), manifest)
    assert.match(await invokeEcho(), /^\{"cmd":"ocr",/)
  })
})

// A plugin that answers but leaves a child holding its output pipes, so its call never ends.
describe('a plugin whose background child keeps its pipes open', () => {
  let pluginFolder
  let desktop
  let child

  before(async () => {
    pluginFolder = mkdtempSync(join(tmpdir(), 'vellumine-plugins-'))
    // The helper picks what it does by its file name.
    mkdirSync(join(pluginFolder, 'lingering', 'rust'), { recursive: true })
    symlinkSync(join(dirname(executable), 'test-helpers', 'plugin_test_helper'), join(pluginFolder, 'lingering', 'rust', 'background_child'))
    desktop = await startDesktop({ settings: { pluginPath: pluginFolder } })
  })

  after(async () => {
    await desktop?.stop()
    // Left running only when the program failed to end it.
    if (child) try { process.kill(child, 'SIGKILL') } catch { /* ended */ }
    if (pluginFolder) rmSync(pluginFolder, { recursive: true, force: true })
  })

  test('does not hold the exit, and the child ends with the program', async () => {
    await desktop.list.evaluate(() => {
      void window.__vellumine.invoke('invoke_external_plugin', { pluginId: 'lingering', pluginName: 'background_child', cmd: 'go', payload: null })
    })
    // The plugin notes its child's id in its data folder, the program's.
    const noted = join(desktop.session.folders.data, 'com.marn.Vellumine', 'child.pid')
    child = await waitFor('the plugin and its child', async () => Number(readFileSync(noted, 'utf8')) || undefined)

    desktop.program.child.kill('SIGTERM')
    const bound = new Promise((resolve) => setTimeout(() => resolve('still running'), HANG_MS).unref())
    assert.deepEqual(await Promise.race([desktop.program.exited, bound]), { code: 0, signal: null })
    await waitFor('the child to end', async () => {
      try {
        return readFileSync(`/proc/${child}/stat`, 'utf8').split(') ')[1].startsWith('Z')
      } catch {
        return true
      }
    })
    child = undefined
  })
})
