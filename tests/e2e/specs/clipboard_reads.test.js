import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'
import { comparePictures, makeTestPicture, startBlockingOwner, startMimeOwner, startStoppedOwner } from '../support/helpers.js'
import { listStarted } from '../support/listPage.js'
import { HANG_MS } from '../support/bounds.js'

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const fileUri = (path) => `file://${encodeURI(path)}`

describe('clipboard reads never wait long on the owner', () => {
  let desktop
  let session
  let list
  let program

  before(async () => {
    desktop = await startDesktop({ settings: { enableImageSave: true }, env: { no_proxy: '127.0.0.1', NO_PROXY: '127.0.0.1' } })
    ;({ session, list, program } = desktop)
    await list.waitForSelector('#app [data-page="list"]')
    await waitFor('the watcher', () => invokeIn(list, 'is_listening'))
    await list.evaluate(() => {
      window.copiedTexts = []
      return window.__vellumine.listen('clipboard-change', (event) => window.copiedTexts.push(event.payload.content))
    })
    // The list page hears copies once its start has run.
    await listStarted(list)
    await copyToClipboard(session, 'the first copy')
    await waitFor('the first row', async () => (await rowsWhere('content = $1', ['the first copy'])).length === 1)
  })

  after(() => desktop?.stop())

  async function rowsWhere(condition, values = [], columns = 'id, type, content, file_path') {
    const rows = await invokeIn(list, 'plugin:sql|select', {
      db: 'sqlite:clipboard.db',
      query: `SELECT ${columns} FROM clipboard_items WHERE ${condition} ORDER BY id`,
      values,
    })
    return Array.isArray(rows) ? rows : []
  }

  const storedText = (content) => waitFor(`the row of ${content.slice(0, 30)}`, async () => {
    const [row] = await rowsWhere('content = $1', [content])
    return row
  })

  const logLength = () => program.output.join('').length
  const logLines = (text, from = 0) => program.output.join('').slice(from).split('\n').filter((line) => line.includes(text))
  const retryLines = (from) => logLines('剪贴板所有者未响应，稍后重试读取', from)
  // Lines about the stuck owner since it started (window ids of ended programs come again).
  const linesAbout = (text, { from, line }) => {
    const owner = line.match(/owner (0x[0-9a-f]{8})$/)[1]
    return logLines(text, from).filter((found) => found.endsWith(`owner ${owner}`)).length
  }

  // How often the watcher raised a change of exactly TEXT.
  const changesOf = (text) => list.evaluate((text) => window.copiedTexts.filter((content) => content === text).length, text)

  // Once a later copy is stored, the watcher has handled everything before it.
  async function settle() {
    const sentinel = `sentinel ${Math.random()}`
    await copyToClipboard(session, sentinel)
    await storedText(sentinel)
  }

  // Starts a stuck owner with a text of its own, which answers nothing from its copy on, and waits
  // until the watcher finds it silent.
  async function heldBackCopy(start) {
    const secret = `held back ${Math.random()}`
    const from = logLength()
    const owner = await start(secret)
    const stuckAt = Date.now()
    const line = await waitFor('the retry line', async () => retryLines(from)[0])
    return { owner, secret, line, stuckAt, from }
  }

  const stuckOwners = [
    { name: 'a program stopped with SIGSTOP right after its copy', start: (text) => startStoppedOwner(session, text) },
    { name: 'a Qt program whose event loop is blocked', start: (text) => startBlockingOwner(session, text, 8000) },
  ]
  for (const { name, start } of stuckOwners) {
    test(`${name}: the program answers meanwhile, logs the retry once, and stores the next copy`, async (t) => {
      const held = await heldBackCopy(start)
      const { owner, secret, line } = held
      assert.match(line, /\[WARN vellumine_lib::listener::handler\] 剪贴板所有者未响应，稍后重试读取: target TARGETS, owner 0x[0-9a-f]{8}$/)
      // The watcher reads the stuck owner again meanwhile; commands must not wait on it.
      const latencies = []
      for (const probeUntil = Date.now() + 3000; Date.now() < probeUntil;) {
        for (const [command, args] of [['is_listening', {}], ['plugin:window|is_visible', {}]]) {
          const started = Date.now()
          const answer = await invokeIn(list, command, args)
          latencies.push(Date.now() - started)
          assert.equal(typeof answer, 'boolean', `${command} answered ${JSON.stringify(answer)}`)
        }
        await sleep(100)
      }
      const sorted = [...latencies].sort((a, b) => a - b)
      t.diagnostic(`command round trips during the stop: median ${sorted[sorted.length >> 1]} ms, max ${sorted.at(-1)} ms`)
      // How long a round trip takes is a figure of the machine; one that never came back is the fault.
      assert.ok(Math.max(...latencies) < HANG_MS, `a command waited ${Math.max(...latencies)} ms`)
      owner.kill('SIGKILL')

      const next = `after the stuck owner ${Math.random()}`
      await copyToClipboard(session, next)
      assert.equal((await storedText(next)).type, 'text')
      assert.ok(!program.output.join('').includes(secret), 'the held-back text reached the log')
      assert.equal(linesAbout('剪贴板所有者未响应，稍后重试读取', held), 1)
      assert.equal(linesAbout('剪贴板已变化，不再重试读取', held), 1)
    })
  }

  const busyOwners = [
    {
      name: 'a program stopped for 4 s right after its copy, then continued',
      start: (text) => startStoppedOwner(session, text),
      wake: async (owner, stuckAt) => {
        await sleep(Math.max(0, stuckAt + 4000 - Date.now()))
        owner.kill('SIGCONT')
      },
    },
    { name: 'a Qt program busy for 4 s right after its copy', start: (text) => startBlockingOwner(session, text, 4000), wake: async () => {} },
  ]
  for (const { name, start, wake } of busyOwners) {
    test(`${name}: its copy is stored once it answers, once`, async () => {
      const held = await heldBackCopy(start)
      const { owner, secret, stuckAt } = held
      try {
        await wake(owner, stuckAt)
        assert.equal((await storedText(secret)).type, 'text')
        await settle()
        assert.equal((await rowsWhere('content = $1', [secret])).length, 1)
        assert.equal(await changesOf(secret), 1)
        assert.equal(linesAbout('剪贴板所有者未响应，稍后重试读取', held), 1)
        assert.equal(linesAbout('剪贴板所有者已响应，重试读取完成', held), 1)
      } finally {
        owner.kill('SIGKILL')
      }
    })
  }

  // The watcher asks a silent owner again at most about 2 s apart: the native schedule test holds
  // the figures; here the copy only has to come once the owner answers.
  test('a program stopped for 30 s right after its copy: its copy is stored once it continues', async (t) => {
    const held = await heldBackCopy((text) => startStoppedOwner(session, text))
    const { owner, secret, stuckAt } = held
    try {
      await sleep(Math.max(0, stuckAt + 30000 - Date.now()))
      owner.kill('SIGCONT')
      const wokeAt = Date.now()
      assert.equal((await storedText(secret)).type, 'text')
      const late = Date.now() - wokeAt
      t.diagnostic(`stored ${late} ms after the owner continued`)
      assert.equal(linesAbout('剪贴板所有者已响应，重试读取完成', held), 1)
    } finally {
      owner.kill('SIGKILL')
    }
  })

  test('a newer copy made while the first owner is stopped is stored, and the retry does not replace it', async () => {
    const held = await heldBackCopy((text) => startStoppedOwner(session, text))
    const { owner, secret } = held
    const exited = new Promise((resolve) => owner.once('exit', resolve))
    const newer = `the newer copy ${Math.random()}`
    await copyToClipboard(session, newer)
    assert.equal((await storedText(newer)).type, 'text')
    assert.equal(linesAbout('剪贴板已变化，不再重试读取', held), 1)
    // The first owner wakes to find the clipboard taken; nothing reads its copy any more.
    owner.kill('SIGCONT')
    await exited
    assert.equal(String(await readClipboard(session)), newer)
    await settle()
    assert.deepEqual(await rowsWhere('content = $1', [secret]), [])
    assert.equal(await changesOf(secret), 0)
  })

  test('file lists in the GNOME form, alone or beside a text of their paths, become file rows that copy back as files', async () => {
    const cases = [
      { name: 'gnome form alone', operation: 'copy', copy: (data) => copyToClipboard(session, data, 'x-special/gnome-copied-files') },
      {
        name: 'gnome form beside paths',
        operation: 'cut',
        copy: (data, paths) => startMimeOwner(session, [['x-special/gnome-copied-files', data], ['text/plain', paths.join('\n')]]),
      },
    ]
    for (const { name, operation, copy } of cases) {
      const paths = [join(session.root, name, 'first file.txt'), join(session.root, name, 'zweite ü.md')]
      const owner = await copy(`${operation}\n${paths.map(fileUri).join('\n')}`, paths)
      try {
        const row = await waitFor(`the file row of the ${name}`, async () => {
          const [found] = await rowsWhere('file_path = $1', [JSON.stringify(paths)])
          return found
        })
        assert.equal(row.type, 'file', name)

        assert.equal(await invokeIn(list, 'write_to_clipboard', { content: row.file_path, format: 'files' }), true, name)
        const uris = String(await readClipboard(session, 'text/uri-list')).trim().split(/\r?\n/)
        assert.deepEqual(uris.map((uri) => decodeURIComponent(new URL(uri).pathname)), paths, name)
        const gnome = String(await readClipboard(session, 'x-special/gnome-copied-files')).split('\n')
        assert.deepEqual(gnome, ['copy', ...paths.map(fileUri)], name)
      } finally {
        owner?.kill('SIGKILL')
      }
    }
  })

  test('a URI list of one https link, offered without text, becomes a link row', async () => {
    const link = `https://127.0.0.1:1/only-a-link-${Math.random()}`
    await copyToClipboard(session, `${link}\r\n`, 'text/uri-list')
    assert.equal((await storedText(link)).type, 'link')
  })

  test('text offered under any one of the five text targets is stored as text', async () => {
    const cases = [
      ['UTF8_STRING', Buffer.from('utf8 string target ✓'), 'utf8 string target ✓'],
      ['text/plain;charset=utf-8', Buffer.from('plain utf-8 target ✓'), 'plain utf-8 target ✓'],
      ['text/plain', Buffer.from('plain target only'), 'plain target only'],
      ['STRING', Buffer.from('latin-1 caf\xe9 target', 'latin1'), 'latin-1 café target'],
      ['TEXT', Buffer.from('compound text target'), 'compound text target'],
    ]
    for (const [target, bytes, expected] of cases) {
      await copyToClipboard(session, bytes, target)
      const row = await storedText(expected)
      assert.equal(row.type, 'text', target)
    }
  })

  test('a 5 MB text and pictures of 3000 x 2000 and 6000 x 6000 are stored whole', async () => {
    const head = `five megabytes ${Math.random()}\n`
    const line = 'every line of this long text must arrive in the history unchanged\n'
    const text = head + line.repeat(Math.ceil((5_000_000 - head.length) / line.length))
    await copyToClipboard(session, text)
    await waitFor('the 5 MB row', async () => (await rowsWhere('substr(content, 1, $1) = $2', [head.length, head], 'id')).length)
    const [whole] = await rowsWhere('content = $1', [text], 'id, length(content) AS length')
    assert.equal(whole?.length, text.length)

    for (const [width, height, noise] of [[3000, 2000, 7], [6000, 6000, 0]]) {
      const png = await makeTestPicture(join(session.root, `picture-${width}.png`), width, height, noise)
      const imagesBefore = (await rowsWhere("type = 'image'")).length
      await copyToClipboard(session, readFileSync(png), 'image/png')
      const images = await waitFor(`the ${width} x ${height} row`, async () => {
        const found = await rowsWhere("type = 'image'")
        return found.length > imagesBefore ? found : undefined
      })
      const stored = images.at(-1).file_path
      const comparison = await comparePictures(png, stored)
      assert.deepEqual(comparison.actual, [width, height])
      assert.ok(comparison.maxBlockError < 4, `${width} x ${height}: ${JSON.stringify(comparison)}`)
    }
  })
})
