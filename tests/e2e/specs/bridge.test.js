import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startSession } from '../support/session.js'
import { startProgram } from '../support/program.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))

// Three seconds of a quiet tone as 8-bit mono PCM at 8 kHz: a seekable sound without a fixture file.
function toneWav(seconds = 3, rate = 8000) {
  const samples = Buffer.alloc(seconds * rate, 0)
  for (let i = 0; i < samples.length; i++) samples[i] = 128 + Math.round(20 * Math.sin(i / 4))
  const header = Buffer.alloc(44)
  header.write('RIFF', 0)
  header.writeUInt32LE(36 + samples.length, 4)
  header.write('WAVEfmt ', 8)
  header.writeUInt32LE(16, 16)
  header.writeUInt16LE(1, 20) // PCM
  header.writeUInt16LE(1, 22) // mono
  header.writeUInt32LE(rate, 24)
  header.writeUInt32LE(rate, 28) // bytes per second
  header.writeUInt16LE(1, 32)
  header.writeUInt16LE(8, 34)
  header.write('data', 36)
  header.writeUInt32LE(samples.length, 40)
  return Buffer.concat([header, samples])
}

describe('bridge, permissions and the asset protocol', () => {
  let session
  let program
  let list

  before(async () => {
    session = await startSession()
    program = await startProgram(session)
    list = await program.page('/list')
    await list.waitForSelector('#app [data-page="list"]')
  })

  after(async () => {
    await program?.stop()
    await session?.stop()
  })

  test('the page knows its window and calls a granted command', async () => {
    const facts = await list.evaluate(async () => {
      const host = window.__vellumine
      return { label: host.label, platform: host.platform, separator: host.separator,
        windows: await host.invoke('plugin:window|get_all_windows', {}) }
    })
    assert.deepEqual(facts, { label: 'list', platform: 'linux', separator: '/', windows: ['list'] })
  })

  test('withheld, unknown and miswritten commands are refused and change nothing', async () => {
    const outcome = await list.evaluate(async () => {
      const host = window.__vellumine
      const refused = async (cmd) => host.invoke(cmd, {}).then(() => 'ran', (error) => String(error))
      const before = [window.outerWidth, window.outerHeight]
      const title = await host.invoke('plugin:window|title', {})
      const answers = {
        maximize: await refused('plugin:window|maximize'),
        setTitle: await refused('plugin:window|set_title'),
        unknown: await refused('get_locales '),
        caseDiffers: await refused('plugin:Window|get_all_windows'),
      }
      // Asked after them, in order: a refused command that had run would show here.
      const maximized = await host.invoke('plugin:window|is_maximized', {})
      const titleAfter = await host.invoke('plugin:window|title', {})
      const sizeKept = before[0] === window.outerWidth && before[1] === window.outerHeight
      return { answers, unchanged: sizeKept && maximized === false && titleAfter === title }
    })
    assert.deepEqual(outcome.answers, {
      maximize: 'plugin:window|maximize not allowed',
      setTitle: 'plugin:window|set_title not allowed',
      unknown: 'Command get_locales  not found',
      caseDiffers: 'plugin:Window|get_all_windows not allowed',
    })
    assert.equal(outcome.unchanged, true)
  })

  test('an event a page emits reaches a second window, and one emitted to a label only that window', async () => {
    await list.evaluate(() => window.__vellumine.invoke('plugin:webview|create_webview_window',
      { options: { label: 'second', url: '/tags', width: 400, height: 300 } }))
    const second = await program.page('/tags')
    await second.waitForFunction(() => !!window.__vellumine)
    assert.equal(await second.evaluate(() => window.__vellumine.label), 'second')
    await second.evaluate(() => {
      window.received = []
      window.__vellumine.listen('ping', (event) => window.received.push(event))
    })
    await list.evaluate(async () => {
      window.received = []
      await window.__vellumine.listen('ping', (event) => window.received.push(event))
      await window.__vellumine.emit('ping', { n: 1 })
      await window.__vellumine.emitTo('second', 'ping', { n: 2 })
    })
    await second.waitForFunction(() => window.received.length === 2)
    assert.deepEqual(await second.evaluate(() => window.received), [
      { event: 'ping', windowLabel: 'list', payload: { n: 1 } },
      { event: 'ping', windowLabel: 'list', payload: { n: 2 } },
    ])
    assert.deepEqual(await list.evaluate(() => window.received.map((e) => e.payload)), [{ n: 1 }])
    await list.evaluate(() => window.__vellumine.invoke('plugin:window|close', { label: 'second' }))
    await list.waitForFunction(async () =>
      (await window.__vellumine.invoke('plugin:window|get_all_windows', {})).length === 1)
  })

  test('large events, arguments and answers arrive whole and in order, in every window that listens', async () => {
    await list.evaluate(() => window.__vellumine.invoke('plugin:webview|create_webview_window',
      { options: { label: 'large', url: '/tags', width: 400, height: 300 } }))
    const other = await program.page('/tags')
    await other.waitForFunction(() => !!window.__vellumine)
    // Megabytes with text of every width, and a pair across where the pieces are cut.
    const text = 'x' + 'aé中😀\n"\\'.repeat(300_000)
    await other.evaluate(() => {
      window.received = []
      window.__vellumine.listen('large-test', (event) => window.received.push(event.payload))
    })
    const answered = await list.evaluate(async (text) => {
      const host = window.__vellumine
      await host.emit('large-test', 'before')
      await host.emit('large-test', { text })
      await host.emit('large-test', 'after')
      const [row] = await host.invoke('plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT $1 AS text, length($1) AS chars', values: [text] })
      return { same: row.text === text, chars: row.chars }
    }, text)
    assert.deepEqual(answered, { same: true, chars: [...text].length })
    await other.waitForFunction(() => window.received.length === 3)
    assert.deepEqual(await other.evaluate((text) => window.received.map((payload) => (payload?.text === undefined ? payload : payload.text === text)), text),
      ['before', true, 'after'])
    // Held texts are fetched once: a ticket nobody was given finds nothing.
    assert.equal(await other.evaluate(() => new Promise((resolve) => {
      const request = new XMLHttpRequest()
      request.open('GET', '/host-message/00000000000000000000000000000000')
      request.onload = () => resolve(`answered ${request.status}`)
      request.onerror = () => resolve('failed')
      request.send()
    })), 'failed')
    await list.evaluate(() => window.__vellumine.invoke('plugin:window|close', { label: 'large' }))
  })

  test('local images, video and sound load through asset URLs and seek; missing and refused paths fail', async () => {
    const folder = join(session.root, 'media files')
    mkdirSync(folder)
    copyFileSync(join(fixtures, 'dot.png'), join(folder, 'dot #1.png'))
    copyFileSync(join(fixtures, 'clip.webm'), join(folder, 'clip.webm'))
    writeFileSync(join(folder, 'secret.txt'), 'x')
    writeFileSync(join(folder, 'tone.wav'), toneWav())
    const result = await list.evaluate(async (folder) => {
      const url = (path) => `asset://localhost/${encodeURIComponent(path)}`
      const loadImage = (src) => new Promise((resolve) => {
        const image = new Image()
        image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`)
        image.onerror = () => resolve('failed')
        image.src = src
      })
      // Seeking needs byte ranges: the middle is reached without reading the file from the start.
      const seek = (tag, file) => new Promise((resolve) => {
        const media = document.createElement(tag)
        media.muted = true
        media.preload = 'auto'
        media.onerror = () => resolve({ error: media.error && media.error.code })
        media.onloadedmetadata = () => {
          const middle = media.duration / 2
          media.onseeked = () => resolve({ duration: media.duration, at: media.currentTime, middle })
          media.currentTime = middle
        }
        media.src = url(`${folder}/${file}`)
        document.body.appendChild(media)
      })
      return {
        image: await loadImage(url(`${folder}/dot #1.png`)),
        missing: await loadImage(url(`${folder}/nothing.png`)),
        climbing: await loadImage(url(`${folder}/../media files/dot #1.png`)),
        otherHost: await loadImage(`asset://elsewhere/${encodeURIComponent(`${folder}/dot #1.png`)}`),
        video: await seek('video', 'clip.webm'),
        audio: await seek('audio', 'tone.wav'),
      }
    }, folder)
    assert.equal(result.image, '3x2')
    assert.equal(result.missing, 'failed')
    assert.equal(result.climbing, 'failed')
    assert.equal(result.otherHost, 'failed')
    // Each refusal is logged by its reason, without the path.
    const refusals = program.output.join('').split('\n').filter((line) => line.includes('refused a local file'))
    assert.deepEqual(refusals.map((line) => line.replace(/^.*\] /, '')), [
      'refused a local file: the path is empty or climbs with ".."',
      'refused a local file: the host is not localhost',
    ])
    assert.ok(result.video.duration > 1, JSON.stringify(result.video))
    assert.ok(Math.abs(result.video.at - result.video.middle) < 0.6, JSON.stringify(result.video))
    assert.ok(Math.abs(result.audio.duration - 3) < 0.1, JSON.stringify(result.audio))
    assert.ok(Math.abs(result.audio.at - result.audio.middle) < 0.1, JSON.stringify(result.audio))
  })
})
