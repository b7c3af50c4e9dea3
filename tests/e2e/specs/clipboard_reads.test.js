import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { comparePictures, makeTestPicture, startBlockingOwner } from '../support/helpers.js'

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// xclip in the foreground, stopped with SIGSTOP as soon as it says it owns the clipboard.
function stoppedXclip(session, text) {
  const child = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], { env: session.env, stdio: ['pipe', 'ignore', 'pipe'] })
  child.stdin.end(text)
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      if (String(chunk).includes('Waiting for selection requests')) {
        child.kill('SIGSTOP')
        resolve(child)
      }
    })
    child.once('exit', (code) => reject(new Error(`xclip ended with ${code}`)))
  })
}

describe('clipboard reads never wait long on the owner', () => {
  let desktop
  let session
  let list
  let program

  before(async () => {
    desktop = await startDesktop({ settings: { enableImageSave: true } })
    ;({ session, list, program } = desktop)
    await list.waitForSelector('#app [data-page="list"]', { timeout: 20000 })
    await waitFor('the watcher', () => invokeIn(list, 'is_listening'), 10000)
    // The list page subscribes during its boot; until then a copy reaches no page.
    await waitFor('the first row', async () => {
      await copyToClipboard(session, 'the first copy')
      await sleep(1000)
      return (await rowsWhere('content = $1', ['the first copy'])).length === 1
    }, 30000)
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
  }, 15000)

  const giveUps = () => program.output.join('').split('\n').filter((line) => line.includes('剪贴板所有者未响应，放弃读取'))

  const stuckOwners = [
    { name: 'xclip stopped with SIGSTOP right after its copy', start: (text) => stoppedXclip(session, text) },
    { name: 'a Qt program whose event loop is blocked', start: (text) => startBlockingOwner(session, text, 6000) },
  ]
  for (const { name, start } of stuckOwners) {
    test(`${name}: the program answers meanwhile, logs one give-up line, and stores the next copy`, async (t) => {
      // The watcher may read the copy in the moment before the owner stops answering; then try again.
      let owner
      let line
      let latencies
      for (let attempt = 0; attempt < 5 && !line; attempt++) {
        const secret = `held back ${attempt} ${Math.random()}`
        const seenBefore = giveUps().length
        owner = await start(secret)
        latencies = []
        const deadline = Date.now() + 3000
        while (Date.now() < deadline && !line) {
          for (const [command, args] of [['is_listening', {}], ['plugin:window|is_visible', {}]]) {
            const started = Date.now()
            const answer = await invokeIn(list, command, args)
            latencies.push(Date.now() - started)
            assert.equal(typeof answer, 'boolean', `${command} answered ${JSON.stringify(answer)}`)
          }
          line = giveUps()[seenBefore]
          await sleep(100)
        }
        if (line) assert.ok(!program.output.join('').includes(secret), 'the held-back text reached the log')
        owner.kill('SIGKILL')
      }
      assert.ok(line, 'no give-up line was logged')
      assert.match(line, /\[WARN vellumine_lib::listener::handler\] 剪贴板所有者未响应，放弃读取: target TARGETS, owner 0x[0-9a-f]{8}$/)
      // The old reads on the UI thread held every command for the whole stop: seconds, not this.
      const sorted = [...latencies].sort((a, b) => a - b)
      t.diagnostic(`command round trips during the stop: median ${sorted[sorted.length >> 1]} ms, max ${sorted.at(-1)} ms`)
      assert.ok(Math.max(...latencies) < 1000, `a command waited ${Math.max(...latencies)} ms`)

      const next = `after the stuck owner ${Math.random()}`
      await copyToClipboard(session, next)
      assert.equal((await storedText(next)).type, 'text')
    })
  }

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
    await waitFor('the 5 MB row', async () => (await rowsWhere('substr(content, 1, $1) = $2', [head.length, head], 'id')).length, 60000)
    const [whole] = await rowsWhere('content = $1', [text], 'id, length(content) AS length')
    assert.equal(whole?.length, text.length)

    for (const [width, height, noise] of [[3000, 2000, 7], [6000, 6000, 0]]) {
      const png = await makeTestPicture(join(session.root, `picture-${width}.png`), width, height, noise)
      const imagesBefore = (await rowsWhere("type = 'image'")).length
      await copyToClipboard(session, readFileSync(png), 'image/png')
      const images = await waitFor(`the ${width} x ${height} row`, async () => {
        const found = await rowsWhere("type = 'image'")
        return found.length > imagesBefore ? found : undefined
      }, 60000)
      const stored = images.at(-1).file_path
      const comparison = await comparePictures(png, stored)
      assert.deepEqual(comparison.actual, [width, height])
      assert.ok(comparison.maxBlockError < 4, `${width} x ${height}: ${JSON.stringify(comparison)}`)
    }
  })
})
