import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSession } from '../support/session.js'
import { startProgram, waitFor } from '../support/program.js'

describe('embedded front end', () => {
  let session
  let program
  let page

  before(async () => {
    session = await startSession()
    program = await startProgram(session)
    page = await program.page('/list')
  })

  after(async () => {
    await program?.stop()
    await session?.stop()
  })

  test('the list window loads its page and mounts the application', async () => {
    await page.waitForSelector('#app [data-page="list"]')
    assert.equal(await page.title(), 'Vellumine App')
    const policy = await page.$eval('head > meta:nth-of-type(2)', (meta) => meta.getAttribute('http-equiv'))
    assert.equal(policy, 'Content-Security-Policy')
  })

  test('a log line of the list page names the module and line that wrote it', async () => {
    const logFile = join(session.folders.state, 'com.marn.Vellumine', 'logs', 'logs.log')
    const line = await waitFor('the list page\'s start in the log', async () =>
      readFileSync(logFile, 'utf8').split('\n').find((text) => text.endsWith('] 剪贴板监听服务已启动')))
    // Written in the list page's pipeline, bundled into the list page's module, through the log wrapper.
    assert.match(line, /\[INFO webview:[\w$.<>]+@app:\/\/localhost\/js\/ListPage-[\w-]+\.js:\d+:\d+\] /)
    // Lines of different modules name different places, not the wrapper's one.
    const places = new Set(readFileSync(logFile, 'utf8').split('\n').map((text) => /\[INFO (webview:\S+)\]/.exec(text)?.[1]).filter(Boolean))
    assert.ok(places.size > 5, [...places].join('\n'))
  })

  test('routes, folders and missing files answer the root document; files answer their own types', async () => {
    const answers = await page.evaluate(async () => {
      const boot = document.querySelector('script[type="module"]').getAttribute('src')
      const paths = ['/', '/item-editor?x=1', '/settings/', '/js/', '/no/such/file.js', boot.replace('/js/', '/JS/'), boot,
        boot.replace('-', '%2D'), '/logo.svg', '/logo.png', '/video.mp3']
      const results = []
      // The engine's fetch() does not reach custom schemes; XMLHttpRequest does.
      const get = (path) => new Promise((resolve, reject) => {
        const request = new XMLHttpRequest()
        request.open('GET', path)
        request.onload = () => resolve(request)
        request.onerror = () => reject(new Error(`request for ${path} failed`))
        request.send()
      })
      for (const path of paths) {
        const response = await get(path)
        const type = response.getResponseHeader('content-type')
        results.push({ path, type, root: response.responseText.includes('<div id="app">') })
      }
      return { boot, results }
    })
    const expected = {
      '/': ['text/html', true],
      '/item-editor?x=1': ['text/html', true],
      '/settings/': ['text/html', true],
      '/js/': ['text/html', true],
      '/no/such/file.js': ['text/html', true],
      [answers.boot.replace('/js/', '/JS/')]: ['text/html', true],
      [answers.boot]: ['text/javascript', false],
      [answers.boot.replace('-', '%2D')]: ['text/javascript', false],
      '/logo.svg': ['image/svg+xml', false],
      '/logo.png': ['image/png', false],
      '/video.mp3': ['audio/mpeg', false],
    }
    for (const { path, type, root } of answers.results) {
      assert.deepEqual([type, root], expected[path], path)
    }
  })

  test('a page opened at a route with a query keeps its query and boots', async () => {
    await page.goto('app://localhost/item-editor?x=1')
    await page.waitForSelector('#app')
    assert.equal(await page.evaluate(() => location.search), '?x=1')
    assert.equal(await page.evaluate(() => typeof document.querySelector('script[type="module"]')?.src), 'string')
  })

  test('the policy keeps remote hosts out of reach', async () => {
    const outcome = await page.evaluate(() =>
      fetch('https://example.com/').then(() => 'loaded', (error) => error.name))
    assert.equal(outcome, 'TypeError')
  })
})
