import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'

describe('archive listings and rendered links', () => {
  let desktop
  let folder

  before(async () => {
    desktop = await startDesktop()
    folder = join(desktop.session.folders.home, 'archives')
    mkdirSync(join(folder, 'docs'), { recursive: true })
    writeFileSync(join(folder, 'docs', '报告.txt'), 'hello')
    execFileSync('tar', ['--sort=name', '--mtime=@1700000000', '-C', folder, '-cf', join(folder, 'a.tar'), 'docs'])
    execFileSync('sh', ['-c', `gzip -c '${join(folder, 'a.tar')}' > '${join(folder, 'a.tar.gz')}'`])
  })

  after(async () => {
    await desktop?.stop()
  })

  test('the listing commands answer JSON text through the bridge, or an error text', async () => {
    const expected = [
      { path: 'docs/', dir: true, date: 1700000000, size: 0 },
      { path: 'docs/报告.txt', dir: false, date: 1700000000, size: 5 },
    ]
    for (const [command, file] of [['read_tar_data', 'a.tar'], ['read_gzip_data', 'a.tar.gz']]) {
      const answer = await invokeIn(desktop.list, command, { path: join(folder, file) })
      assert.equal(typeof answer, 'string', `${command}: ${JSON.stringify(answer)}`)
      assert.deepEqual(JSON.parse(answer), expected, command)
    }
    assert.deepEqual(await invokeIn(desktop.list, 'read_rar_data', { path: join(folder, 'none.rar') }), {
      error: 'cannot open the RAR archive: No such file or directory',
    })
  })

  test('a rendered link to anything but the web, mail or phone does nothing when clicked', async () => {
    await invokeIn(desktop.list, 'plugin:webview|create_webview_window', { options: { label: 'about', url: '/about', width: 350, height: 270 } })
    const page = await desktop.program.page('/about')
    await page.waitForSelector('#title-bar')
    const address = page.url()
    await page.evaluate(() => {
      // The markup the markdown renderer writes for links.
      document.body.insertAdjacentHTML('afterbegin',
        '<a id="relative" href="./next.md" target="_blank" style="position:fixed;top:0;left:0;z-index:9999">next</a>' +
        '<a id="script" href="javascript:window.__ran=1" target="_blank" style="position:fixed;top:30px;left:0;z-index:9999">run</a>')
      window.__clicks = 0
      document.addEventListener('click', (event) => { if (event.target.closest('a')) window.__clicks += 1 }, true)
    })
    const from = desktop.program.output.join('').length
    await page.click('#relative')
    await page.click('#script')
    // Each click asks for a window of its own, which the host refuses (the script's as about:blank).
    await waitFor('both new windows refused', async () => {
      const said = desktop.program.output.join('').slice(from)
      return ['app', 'about'].every((scheme) => said.includes(`window about: refused a new window for an address of scheme ${scheme}`))
    })
    assert.equal(await page.evaluate(() => window.__clicks), 2, 'both links were clicked')
    assert.equal(page.url(), address)
    assert.equal(await page.evaluate(() => window.__ran), undefined)
    await waitFor('the window list', async () => {
      const windows = await invokeIn(desktop.list, 'plugin:window|get_all_windows')
      return Array.isArray(windows) && windows.length === 2 ? windows : undefined
    })
    const pages = (await desktop.program.browser.pages()).map((p) => new URL(p.url()).pathname)
    assert.deepEqual(pages.sort(), ['/about', '/list'])
  })
})
