// What becomes of copies on their way into the history: those made while the program starts, their
// order, large ones drawn as cards, and copies their owner marks secret.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { startMimeOwner } from '../support/helpers.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { longestStall } from '../bench/longestStall.js'

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const rowsOf = (page, condition = '1', values = []) =>
  invokeIn(page, 'plugin:sql|select', {
    db: 'sqlite:clipboard.db',
    query: `SELECT id, substr(content, 1, 40) AS head, length(content) AS length, copy_time FROM clipboard_items WHERE ${condition} ORDER BY copy_time`,
    values,
  }).then((answer) => (Array.isArray(answer) ? answer : []))

const logLines = (program, text) => program.output.join('').split('\n').filter((line) => line.includes(text))
// The lengths of the texts the host read: its log names a text it read by its length alone.
const lengthsRead = (program) =>
  new Set(logLines(program, '检测到剪贴板有复制到新的文本，text:<').map((line) => Number(/<(\d+) characters>/.exec(line)[1])))

// What the first cards of the list show, top down.
const cardHeads = (list, count) =>
  list.$$eval('.clipboard-card .text-content', (nodes, count) => nodes.slice(0, count).map((node) => node.textContent), count)

describe('copies made while the program starts', () => {
  let desktop
  const copies = []
  let copying = true
  let copier

  before(async () => {
    desktop = await startDesktop({
      // Copies every 300 ms from before the program starts until the list is up, and a few after.
      prepare(session) {
        copier = (async () => {
          for (let i = 0; copying; i++) {
            // Each its own length: the host's log names a text it read by its length alone.
            const text = `copied at start ${i} ${'.'.repeat(i)}`
            copies.push(text)
            await copyToClipboard(session, text)
            await sleep(300)
          }
        })()
      },
    })
    await desktop.list.waitForSelector('#app [data-page="list"]', { polling: 50 })
    await waitFor('the list listening', async () => logLines(desktop.program, '剪贴板监听服务已启动').length > 0)
    const upTo = copies.length + 3
    await waitFor('three more copies', async () => copies.length >= upTo)
    copying = false
    await copier
  })

  after(() => desktop?.stop())

  test('every copy the host read becomes a row, in the order copied, none twice, and the list shows them', async () => {
    const { program, list } = desktop
    await waitFor('the last copy read', async () => lengthsRead(program).has(copies.at(-1).length))
    const read = lengthsRead(program)
    const readCopies = copies.filter((text) => read.has(text.length))
    // Every copy from the first one the watcher read on: the program was watching by then.
    const first = copies.indexOf(readCopies[0])
    assert.deepEqual(readCopies, copies.slice(first))

    const rows = await waitFor('a row of every copy read', async () => {
      const found = await rowsOf(list)
      return found.length >= readCopies.length ? found : undefined
    })
    // In copy order by their time, each once.
    assert.deepEqual(rows.map((row) => row.head), readCopies.map((text) => text.slice(0, 40)))
    for (let i = 1; i < rows.length; i++) assert.ok(rows[i].copy_time > rows[i - 1].copy_time, `row ${i} is newer than the one before`)
    assert.deepEqual(logLines(program, '有查询到相同文本内容的记录'), [], 'no copy was stored twice')
    // Among them, copies read before the list listened, and handed them on once it did.
    const [held] = logLines(program, '列表页面开始接收剪贴板变化，送出此前的 ')
    assert.ok(held, 'copies were read before the list page listened')
    assert.ok(Number(/送出此前的 (\d+) 条/.exec(held)[1]) >= 1)

    const shown = Math.min(10, readCopies.length)
    await waitFor('the newest copies as cards', async () => (await cardHeads(list, shown)).join('\n') === readCopies.slice(-shown).reverse().join('\n'))
  })
})

describe('copies on their way into the list', () => {
  let desktop
  let session
  let list
  let program

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    ;({ session, list, program } = desktop)
    await list.waitForSelector('#app [data-page="list"]', { polling: 50 })
    await waitFor('the list listening', async () => logLines(program, '剪贴板监听服务已启动').length > 0)
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
  })

  after(() => desktop?.stop())

  const rowWith = (head) =>
    waitFor(`the row of ${head.trim()}`, async () => (await rowsOf(list, 'substr(content, 1, length($1)) = $1', [head]))[0])

  test('a 20 MB text and a small one copied once the host has read it, while it is stored, are listed in the order they were copied', async () => {
    const bigHead = `a large text ${Math.random()}\n`
    const big = bigHead + 'line of a large copied text\n'.repeat(Math.ceil(20_000_000 / 28))
    await copyToClipboard(session, big)
    // Its trip to the database takes a while yet: a row stamped when stored would come after the next.
    await waitFor('the large text read', async () => lengthsRead(program).has(big.length))
    const small = `a small text ${Math.random()}`
    await copyToClipboard(session, small)
    const [bigRow, smallRow] = [await rowWith(bigHead), await rowWith(small)]
    assert.equal(bigRow.length, big.length)
    assert.ok(bigRow.copy_time < smallRow.copy_time, 'the large text is the older row')
    // Newest first: the small one above the large one.
    await waitFor('both cards, small first', async () => {
      const heads = await cardHeads(list, 2)
      return heads[0] === small && heads[1]?.startsWith(bigHead.trim())
    })
  })

  // Figures come from `scripts/bench transport`; this bound only catches a page that freezes, and
  // holds on a machine many times slower than a quiet one (about 100 ms there).
  const FREEZE_MS = 30_000
  // Many kinds, some with a skin tone: a long line of them is what costs most to lay out.
  const emoji = Array.from({ length: 0x250 }, (_, i) => String.fromCodePoint(0x1f300 + i))
  for (const { name, head, text } of [
    {
      name: 'a 1 MiB text of emoji alone',
      head: () => Array.from({ length: 12 }, () => emoji[Math.floor(Math.random() * emoji.length)]).join(''),
      text: (head) => {
        const parts = [head]
        for (let i = 0, size = Buffer.byteLength(head); size < 1 << 20; i++) {
          parts.push(emoji[(i * 7919) % emoji.length] + (i % 3 === 0 ? '\u{1F3FD}' : ''))
          size += Buffer.byteLength(parts.at(-1))
        }
        return parts.join('')
      },
    },
    {
      name: 'a 20 MB text on one line',
      head: () => `one line ${Math.random()} `,
      text: (head) => head + 'words on a single line without end '.repeat(Math.ceil(20_000_000 / 35)),
    },
  ]) {
    test(`${name} is drawn as a card that lays out a few short lines, the page answering meanwhile`, async () => {
      const start = head()
      const whole = text(start)
      const stall = longestStall(list, 20)
      await stall.start()
      await copyToClipboard(session, whole)
      const row = await rowWith(start)
      const card = await list.waitForSelector(`[id="${row.id}"] .text-content`, { polling: 50 })
      const laidOut = await card.evaluate((node) => node.textContent)
      // Drawn, and what follows its drawing.
      await list.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
      const longest = await stall.stop()
      console.log(`${name}: longest stall of the list page ${Math.round(longest)} ms`)
      assert.ok(whole.startsWith(laidOut.split('\n')[0]))
      assert.ok(laidOut.length <= 2000, `${laidOut.length} code units laid out`)
      assert.ok(laidOut.split('\n').length <= 12)
      assert.ok(longest < FREEZE_MS, `the page stalled ${Math.round(longest)} ms`)
      // The whole text stays for copying back.
      assert.equal(row.length, [...whole].length)
    })
  }

  test('a copy its owner marks secret is never stored, while the copy after it is', async () => {
    const secret = `a password ${Math.random()}`
    const handled = () => logLines(program, '剪贴板内容被所有者标记为机密').length + logLines(program, '检测到剪贴板有复制到新的文本').length
    const before = handled()
    await startMimeOwner(session, [['text/plain', secret], ['x-kde-passwordManagerHint', 'secret']])
    // Once the watcher has dealt with it: the next copy must not simply replace it unread.
    await waitFor('the password copy handled', async () => handled() > before)
    const marker = `after the password ${Math.random()}`
    await copyToClipboard(session, marker)
    await rowWith(marker)
    assert.deepEqual(await rowsOf(list, 'content = $1', [secret]), [])
    assert.equal(logLines(program, '剪贴板内容被所有者标记为机密，不记录').length, 1)
    assert.ok(!program.output.join('').includes(secret), 'the password is nowhere in the log')
  })
})
