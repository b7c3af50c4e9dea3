// Only the program's own pages touch the program: windows never leave app://localhost, other content
// gets no bridge, and the asset protocol serves no other page.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { copyFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { fakeOpener } from '../support/fakeOpener.js'
import { invokeIn, waitFor } from '../support/program.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))

// A page of another origin on 127.0.0.1, as a link in release notes or a preview would reach it.
function startRemoteSite() {
  const requests = []
  const server = createServer((request, response) => {
    requests.push(request.url)
    response.writeHead(200, { 'content-type': 'text/html' })
    response.end('<!doctype html><title>remote</title><p>a page of another origin</p>')
  })
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        requests,
        stop: () => new Promise((done) => server.close(done)),
      })
    })
  })
}

describe('page security', () => {
  let desktop
  let program
  let probe
  let remote
  let opener

  before(async () => {
    remote = await startRemoteSite()
    opener = fakeOpener()
    desktop = await startDesktop({ env: opener.env })
    program = desktop.program
    await desktop.list.evaluate(() => window.__vellumine.invoke('plugin:webview|create_webview_window',
      { options: { label: 'probe', url: '/tags', width: 500, height: 400 } }))
    probe = await program.page('/tags')
    await probe.waitForFunction(() => !!window.__vellumine)
  })

  after(async () => {
    await desktop?.stop()
    await remote?.stop()
    opener?.remove()
  })

  test('a window sent elsewhere stays on its page; web and mail addresses go to the desktop', async () => {
    const attempts = [
      { how: 'location', to: `${remote.origin}/by-location`, opens: true },
      { how: 'click', to: `${remote.origin}/by-click`, opens: true },
      { how: 'location', to: 'mailto:someone@example.com', opens: true },
      { how: 'location', to: 'file:///etc/passwd', opens: false, said: 'window probe: refused navigation to an address of scheme file' },
      // The engine shows about:blank without asking; the window goes back to its page.
      { how: 'location', to: 'about:blank', opens: false, said: 'window probe was led to an address of scheme about; it goes back to its page' },
    ]
    for (const { how, to, opens, said } of attempts) {
      const before = opener.opened().length
      const from = program.output.join('').length
      if (how === 'click') {
        await probe.evaluate((to) => {
          const link = Object.assign(document.createElement('a'), { id: 'probe-link', href: to, textContent: 'a link' })
          link.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:60px;z-index:99999;background:#fff'
          document.body.appendChild(link)
        }, to)
        await probe.click('#probe-link')
      } else {
        // Sent after the evaluation has answered, so that no answer is lost to a navigation.
        await probe.evaluate((to) => setTimeout(() => { location.href = to }), to)
      }
      if (opens) {
        await waitFor(`the desktop to get ${to}`, async () => opener.opened().length > before)
        assert.equal(opener.opened().at(-1), to)
      } else {
        // What the host does with the address, logged as it decides: nothing goes to the desktop then.
        await waitFor(`the host to keep ${to} in the window`, async () => program.output.join('').slice(from).includes(said))
        assert.equal(opener.opened().length, before, to)
      }
      await waitFor(`the probe back on its page after ${to}`, async () => probe.url() === 'app://localhost/tags')
      await probe.waitForFunction(() => !!window.__vellumine)
    }

    // window.open leaves puppeteer's session of the opening page unusable (the engine's popup is
    // dropped unopened), and each open uses up the page's user activation: one window per open.
    for (const [label, to, opens] of [['opener1', `${remote.origin}/by-open`, true], ['opener2', 'ftp://example.com/file', false]]) {
      await invokeIn(desktop.list, 'plugin:webview|create_webview_window',
        { options: { label, url: `/${label}`, width: 300, height: 200 } })
      const page = await program.page(`/${label}`)
      await page.waitForFunction(() => !!window.__vellumine)
      const before = opener.opened().length
      await page.evaluate((to) => setTimeout(() => window.open(to)), to)
      if (opens) {
        await waitFor(`the desktop to get ${to}`, async () => opener.opened().length > before)
        assert.deepEqual(opener.opened().slice(before), [to])
      } else {
        await waitFor(`the refusal of ${to}`, async () =>
          program.output.join('').includes(`window ${label}: refused a new window for an address of scheme ftp`))
        assert.equal(opener.opened().length, before)
      }
    }

    // Still the program's pages, with a working bridge; nothing of the other origin ever loaded.
    assert.deepEqual((await invokeIn(probe, 'plugin:window|get_all_windows')).sort(), ['list', 'opener1', 'opener2', 'probe'])
    assert.deepEqual(remote.requests, [])
    const pages = program.browser.targets().filter((target) => target.type() === 'page').map((target) => target.url())
    assert.ok(pages.every((url) => url.startsWith('app://localhost/')), JSON.stringify(pages))
    const log = program.output.join('')
    assert.match(log, /window probe: refused navigation to an address of scheme file/)
    assert.match(log, /window probe was led to an address of scheme about; it goes back to its page/)
    for (const label of ['opener1', 'opener2']) await invokeIn(probe, 'plugin:window|close', { label })
  })

  test('a remote page in a frame of an app page gets no bridge and no local files', async () => {
    const image = join(desktop.session.root, 'dot.png')
    copyFileSync(join(fixtures, 'dot.png'), image)
    // Frames of other origins are refused by the pages' own policy; lift it to try the host's checks.
    await probe.setBypassCSP(true)
    await probe.reload()
    await probe.waitForFunction(() => !!window.__vellumine)
    await probe.evaluate((src) => {
      const frame = Object.assign(document.createElement('iframe'), { src })
      document.body.appendChild(frame)
    }, `${remote.origin}/framed`)
    const frame = await waitFor('the remote frame', async () =>
      probe.frames().find((candidate) => candidate.url().startsWith(remote.origin)))
    await frame.waitForFunction(() => document.readyState === 'complete')

    const tryFiles = async (context, imagePath) => context.evaluate(async (imagePath) => {
      const url = (path) => `asset://localhost/${encodeURIComponent(path)}`
      const loadImage = (src) => new Promise((resolve) => {
        const element = new Image()
        element.onload = () => resolve(`${element.naturalWidth}x${element.naturalHeight}`)
        element.onerror = () => resolve('failed')
        element.src = src
      })
      // XMLHttpRequest, as fetch also fails for want of a CORS answer.
      const read = (src) => new Promise((resolve) => {
        const request = new XMLHttpRequest()
        request.open('GET', src)
        request.onload = () => resolve(`status ${request.status}`)
        request.onerror = () => resolve('refused')
        request.send()
      })
      return {
        bridge: typeof window.__vellumine,
        transport: typeof window.qt,
        image: await loadImage(url(imagePath)),
        passwd: await read(url('/etc/passwd')),
      }
    }, imagePath)

    assert.deepEqual(await tryFiles(frame, image), { bridge: 'undefined', transport: 'undefined', image: 'failed', passwd: 'refused' })
    // The same image from the app page itself loads.
    const own = await tryFiles(probe, image)
    assert.equal(own.bridge, 'object')
    assert.equal(own.image, '3x2')
    assert.match(program.output.join(''), new RegExp(`refused a local file to ${remote.origin}`))
  })
})
