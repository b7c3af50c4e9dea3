import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { closingAction, invokeIn, waitFor, withOutputOf } from '../support/program.js'
import { listStarted } from '../support/listPage.js'
import { animationsEnded } from '../support/settled.js'
import { endProcesses, processesRunning } from '../support/processes.js'
import { makeKeyPair, makeProgramFolder, manifestFor, startUpdateFixture, updaterEnvironment } from '../support/updateServer.js'

// The update flow as the user meets it: the tray's check, the badge of an automatic check, the
// updater window through download and install, and the about window.

const SHOTS = process.env.VELLUMINE_SCREENSHOTS ?? '/tmp/vellumine-screenshots'
mkdirSync(SHOTS, { recursive: true })
const shoot = (page, name) => page.screenshot({ path: join(SHOTS, `${name}.png`) })

const NOTES = [
  '## Fixed',
  '- pasted images keep their size',
  '',
  'first line',
  'second line',
  '',
  '<script>window.ran = 1</script>',
  '',
  '[a script link](javascript:window.ran=2) and [the release page](https://example.org/release)',
].join('\n')

const text = (page, selector) => page.$eval(selector, (element) => element.textContent.trim())
const windowLabels = (page) => invokeIn(page, 'plugin:window|get_all_windows')

async function trayEntry(item, label) {
  const entry = (await item.entries()).find((candidate) => candidate.label === label)
  assert.ok(entry, `a tray entry ${label}`)
  return entry.id
}

describe('updater window, badge and about window', () => {
  let fixture
  let work
  let certificates
  let keys
  let server
  let archive

  before(async () => {
    // About 10 MB/s, so the download lasts a few seconds.
    fixture = await startUpdateFixture({ pace: { bytes: 1 << 20, everyMs: 100 } })
    ;({ work, certificates, keys, server, archive } = fixture)
  })

  after(() => fixture?.stop())

  const serve = (version, extra = {}, signature = keys.sign(archive)) => {
    server.routes['/latest.json'] = { body: manifestFor(version, server.url('/update.tar.gz'), signature, extra) }
  }
  const environment = () =>
    updaterEnvironment({ endpoints: [server.url('/latest.json')], pubkey: keys.pubkey, caFile: certificates.caFile })

  describe('checks from the tray', () => {
    let desktop
    let item

    before(async () => {
      serve('0.3.0')
      desktop = await startDesktop({
        windowManager: true,
        trayWatcher: true,
        notifications: true,
        settings: { autoCheckUpdate: false, autoHideWindow: false },
        env: environment(),
      })
      await listStarted(desktop.list)
      item = await desktop.watcher.waitForItem()
    })

    after(() => desktop?.stop())

    test('with no newer release, one notification and no window', async () => {
      await item.click(await trayEntry(item, '检查更新'))
      const [notice] = await desktop.notifications.waitFor(1)
      assert.deepEqual({ summary: notice.summary, body: notice.body }, { summary: 'Vellumine', body: '当前已是最新版本' })
      // The notification is the check's last step; a window would have come in its place.
      assert.equal(desktop.notifications.shown().length, 1)
      assert.ok(!(await windowLabels(desktop.list)).includes('updater'))
    })

    test('the updater window without a release keeps its spinner', async () => {
      const manifest = server.routes['/latest.json']
      let asked = 0
      server.routes['/latest.json'] = () => {
        asked += 1
        return manifest
      }
      await invokeIn(desktop.list, 'plugin:webview|create_webview_window', {
        options: { label: 'updater', url: '/updater', width: 600, height: 500, decorations: false },
      })
      const page = await desktop.program.page('/updater')
      await page.waitForSelector('[data-test="loading"] .n-spin')
      // The page's check has had its answer from the server, and one made after it finds nothing.
      await waitFor('the page to ask for a release', async () => asked > 0)
      assert.equal(await invokeIn(page, 'plugin:updater|check'), null)
      server.routes['/latest.json'] = manifest
      assert.equal(await page.$('[data-test="footer"]'), null)
      assert.notEqual(await page.$('[data-test="loading"]'), null)
      await shoot(page, 'updater-loading')
      await closingAction(() => page.click('#title-bar .close-button'))
      await waitFor('the updater window to close', async () => !(await windowLabels(desktop.list)).includes('updater'))
    })

    test('with a newer release the tray check opens the updater, notes shown safely', async () => {
      const other = makeKeyPair(work.path, 'other')
      serve('0.4.0-beta.1', { notes: NOTES }, other.sign(archive))
      await item.click(await trayEntry(item, '检查更新'))
      const page = await desktop.program.page('/updater')
      await page.waitForSelector('[data-test="version"]')
      assert.equal(await text(page, '[data-test="version"]'), '0.4.0-beta.1')
      assert.equal(await text(page, '[data-test="pre-release"]'), 'Pre-release')
      const notes = await page.$eval('[data-test="notes"]', (element) => ({
        scripts: element.querySelectorAll('script').length,
        text: element.textContent,
        links: [...element.querySelectorAll('a')].map((a) => a.getAttribute('href')),
        breaks: element.querySelectorAll('br').length,
      }))
      assert.equal(notes.scripts, 0)
      assert.match(notes.text, /<script>window\.ran = 1<\/script>/)
      assert.deepEqual(notes.links, [null, 'https://example.org/release'])
      assert.ok(notes.breaks >= 1)
      await page.click('[data-test="notes"] a')
      assert.equal(await page.evaluate(() => window.ran), undefined)
      assert.equal(new URL(page.url()).pathname, '/updater')
      assert.equal(await text(page, '[data-test="footer"] button'), '立即下载')
      await shoot(page, 'updater-release')
      assert.equal(desktop.notifications.shown().length, 1)
    })

    test('a download that fails verification shows the failure dialog', async () => {
      const page = await desktop.program.page('/updater')
      await page.click('[data-test="footer"] button')
      await page.waitForFunction(() => document.querySelector('.n-dialog')?.textContent.includes('下载失败'), { polling: 100 })
      const dialog = await text(page, '.n-dialog')
      assert.match(dialog, /安装包下载失败，请检查网络连接并重新下载。/)
      assert.match(dialog, /重新下载/)
      await animationsEnded(page)
      await shoot(page, 'updater-failed')
      assert.equal(await text(page, '[data-test="footer"] button'), '重新下载')
    })

    test('the about window shows the version, and a second open focuses it', async () => {
      await item.click(await trayEntry(item, '关于'))
      const about = await desktop.program.page('/about')
      await about.waitForFunction(() => /0\.3\.0/.test(document.querySelector('[data-test="version"]')?.textContent ?? ''))
      assert.equal(await text(about, '[data-test="version"]'), '版本: 0.3.0')
      assert.deepEqual(await about.$$eval('[data-test="links"] a', (links) => links.map((a) => a.textContent.trim())), [
        '问题反馈',
        'Code',
        'Mirror',
      ])
      await shoot(about, 'about')

      await invokeIn(desktop.list, 'plugin:window|set_focus', { label: 'updater' })
      await waitFor('the updater to take the focus', () => invokeIn(desktop.list, 'plugin:window|is_focused', { label: 'updater' }))
      await item.click(await trayEntry(item, '关于'))
      await waitFor('the about window to take the focus', () => invokeIn(desktop.list, 'plugin:window|is_focused', { label: 'about' }))
      assert.equal((await windowLabels(desktop.list)).filter((label) => label === 'about').length, 1)
    })
  })

  test('an automatic check in toast mode raises the badge, whose click opens the updater', async () => {
    serve('0.4.0')
    const desktop = await startDesktop({
      settings: { autoCheckUpdate: true, updateMode: 'after-running', newVersionAlertMode: 'toast', autoHideWindow: false },
      env: environment(),
    })
    try {
      const { list } = desktop
      await list.waitForSelector('#title-bar .update-icon svg')
      assert.equal(await text(list, '#title-bar .update-icon text'), '新版本')
      assert.ok(!(await windowLabels(list)).includes('updater'))
      await invokeIn(list, 'plugin:window|show', { label: 'list' })
      await waitFor('the list window shown', () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' }))
      await animationsEnded(list)
      await shoot(list, 'badge')
      await list.click('#title-bar .update-icon')
      const page = await desktop.program.page('/updater')
      await page.waitForSelector('[data-test="version"]')
      assert.equal(await text(page, '[data-test="version"]'), '0.4.0')
      assert.notEqual(await list.$('#title-bar .update-icon'), null)
    } finally {
      await desktop.stop()
    }
  })

  test('download with progress, then install relaunches the program from the updated folder', async () => {
    serve('0.4.0')
    const installed = makeProgramFolder(join(work.path, 'install', 'Vellumine'))
    const desktop = await startDesktop({
      program: installed.program,
      trayWatcher: true,
      settings: { autoCheckUpdate: false },
      env: environment(),
    })
    let newProcess
    try {
      await listStarted(desktop.list)
      const item = await desktop.watcher.waitForItem()
      await item.click(await trayEntry(item, '检查更新'))
      const page = await desktop.program.page('/updater')
      await page.waitForSelector('[data-test="footer"] button')
      await page.click('[data-test="footer"] button')
      await page.waitForFunction(() => /[1-9]/.test(document.querySelector('[data-test="speed"]')?.textContent ?? ''), { polling: 100 })
      assert.match(await text(page, '[data-test="sizes"]'), /^\d+\.\d\dMB \/ \d+\.\d\dMB/)
      await shoot(page, 'updater-downloading')
      await page.waitForFunction(() => document.querySelector('[data-test="footer"] button')?.textContent.trim() === '立即重启', { polling: 200 })

      const oldProcess = desktop.program.child.pid
      await closingAction(() => page.click('[data-test="footer"] button'))
      assert.deepEqual(await desktop.program.exited, { code: 0, signal: null })
      assert.equal(readFileSync(join(installed.folder, 'update-marker.txt'), 'utf8'), 'came with 0.4.0')
      // Both programs write to the output the test reads: a wait that fails shows what they said.
      newProcess = await waitFor('the relaunched program', async () => processesRunning(installed.program)[0]).catch(withOutputOf(desktop.program))
      assert.notEqual(newProcess, oldProcess)
    } finally {
      // Not our child: it is ended, and waited for, before the session's folders go.
      if (newProcess) await endProcesses([newProcess])
      await desktop.stop()
    }
  })
})
