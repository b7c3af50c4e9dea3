import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard, readClipboard } from '../support/xclip.js'
import { noteKeyTimes, pastSearchKeyGap } from '../support/listPage.js'

const DB = 'sqlite:clipboard.db'

// The cards as the list window shows them, top to bottom.
const cards = (page) =>
  page.$$eval('.clipboard-card', (all) => all.map((card) => ({ id: card.id, text: card.querySelector('.card-body').textContent })))

describe('the list window', () => {
  let desktop
  let session
  let list

  // Waits until the list shows the cards PREDICATE accepts; answers them.
  const cardsWhere = (what, predicate) =>
    waitFor(what, async () => {
      const shown = await cards(list)
      return predicate(shown) ? shown : undefined
    })

  // Copies TEXT and answers its card once it is shown.
  async function copyAndWait(text) {
    await copyToClipboard(session, text)
    const shown = await cardsWhere(`a card for ${JSON.stringify(text)}`, (now) => now.some((card) => card.text.includes(text)))
    return shown.find((card) => card.text.includes(text))
  }

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    ;({ session, list } = desktop)
    await list.waitForSelector('.list-view', { polling: 50 })
    // Real pointer and keyboard input needs the window on screen.
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
  })

  after(async () => {
    await desktop?.stop()
  })

  test('a new copy appears as a card at the top', async () => {
    await copyAndWait('first copied text')
    await copyAndWait('second copied text')
    const shown = await cards(list)
    assert.deepEqual(shown.map((card) => card.text.trim()), ['second copied text', 'first copied text'])
  })

  test('double-clicking a card copies it back', async () => {
    const shown = await cards(list)
    const older = shown.find((card) => card.text.includes('first copied text'))
    const card = await list.$(`[id="${older.id}"] .card-body`)
    await card.click({ count: 2 })
    await waitFor('the clipboard to hold the card', async () => String(await readClipboard(session)) === 'first copied text')
  })

  test('putting a card on top moves it first', async () => {
    await copyAndWait('third copied text')
    const shown = await cards(list)
    const target = shown[shown.length - 1]
    await list.click(`[id="${target.id}"] .top-button`)
    const after = await cardsWhere('the pinned card first', (now) => now[0]?.id === target.id)
    assert.equal(after.length, shown.length)
    assert.ok(await list.$(`[id="${target.id}"] .top-button.pinned`))
    const [row] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT is_topped FROM clipboard_items WHERE id = ?', values: [Number(target.id)] })
    assert.equal(Number(row.is_topped), 1)
  })

  test('typing in the search box narrows the cards', async () => {
    const before = await cards(list)
    assert.ok(before.length >= 3)
    await noteKeyTimes(list)
    await list.hover('.nav-entry[data-key="数据"]')
    await list.click('.nav-row[data-key="搜索"]')
    await list.waitForSelector('#search-input', { polling: 50 })
    await list.type('#search-input', 'third')
    const narrowed = await cardsWhere('only the matching card', (now) => now.length === 1)
    assert.match(narrowed[0].text, /third copied text/)

    await pastSearchKeyGap(list)
    await list.keyboard.press('Escape')
    await list.waitForSelector('#search-input', { hidden: true, polling: 50 })
    await cardsWhere('every card again', (now) => now.length === before.length)
  })

  test('a text with markup is shown as text and runs nothing', async () => {
    const markup = '<img src=x onerror="window.__injected = 1">'
    // A copy that looks like code goes through the code view.
    const card = await copyAndWait(markup)
    // A row stored as plain text goes through the text view.
    await invokeIn(list, 'plugin:sql|execute', {
      db: DB,
      query: "INSERT INTO clipboard_items (content, chars, copy_time, is_topped, type) VALUES (?, ?, ?, 0, 'text')",
      values: [`<b>bold</b>${markup}`, 0, Date.now() + 60_000],
    })
    await list.evaluate(() => window.__vellumine.emit('reload-items'))
    await cardsWhere('the plain-text row', (now) => now.some((card) => card.text.includes('<b>bold</b>')))

    const found = await list.evaluate((id) => ({
      code: document.getElementById(id).querySelector('.card-body').textContent,
      images: document.querySelectorAll('.clipboard-list .card-body img, .clipboard-list .card-body b').length,
      injected: window.__injected,
    }), card.id)
    assert.match(found.code, /<img src=x onerror="window\.__injected = 1">/)
    assert.equal(found.images, 0)
    assert.equal(found.injected, undefined)
  })

  test('scrolled far and back, the list shows every row once, in order, and holds a bounded number of cards', async () => {
    // Older than every copy so far: the rows follow them.
    await invokeIn(list, 'plugin:sql|execute', {
      db: DB,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
              INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'scrolled row ' || i, 12, $1 - i * 1000, 'text' FROM n`,
      values: [Date.now() - 3_600_000],
    })
    const order = await invokeIn(list, 'plugin:sql|select', {
      db: DB, query: 'SELECT id FROM clipboard_items ORDER BY top_time DESC, copy_order DESC, copy_time DESC, id DESC', values: [],
    })
    const expected = order.map((row) => String(row.id))
    await list.evaluate(() => window.__vellumine.emit('reload-items'))
    await cardsWhere('the first page again', (now) => now[0]?.id === expected[0])

    const ids = () => list.$$eval('.clipboard-card', (all) => all.map((card) => card.id))
    // Scrolls the list to one end and waits until the cards there change; answers them.
    const scrollTo = async (end, before) => {
      await list.evaluate((toBottom) => {
        const scroller = document.querySelector('.clipboard-list .n-scrollbar-container')
        scroller.scrollTop = toBottom ? scroller.scrollHeight : 0
      }, end === 'bottom')
      return waitFor(`new cards at the ${end}`, async () => {
        const now = await ids()
        const edge = (list) => (end === 'bottom' ? list.at(-1) : list[0])
        return edge(now) !== edge(before) ? now : undefined
      })
    }
    let largest = 0
    const seen = await ids()
    const note = (now, atEnd) => {
      largest = Math.max(largest, now.length)
      assert.equal(new Set(now).size, now.length, 'no card shown twice')
      const known = new Set(seen)
      const added = now.filter((id) => !known.has(id))
      if (atEnd) seen.push(...added)
      else seen.unshift(...added)
    }
    let shown = seen.slice()
    while (shown.at(-1) !== expected.at(-1)) note((shown = await scrollTo('bottom', shown)), true)
    assert.deepEqual(seen, expected)
    assert.ok(shown[0] !== expected[0], 'the first cards were let go of')
    seen.splice(0, seen.length, ...shown)
    while (shown[0] !== expected[0]) note((shown = await scrollTo('top', shown)), false)
    assert.deepEqual(seen, expected)
    assert.ok(largest <= 60, `at most 60 cards at once, ${largest} shown`)

    // The back-to-top button goes to the first card from far down too.
    while (shown.length < 50 || shown[0] === expected[0]) shown = await scrollTo('bottom', shown)
    await list.click('.back-top')
    await cardsWhere('the first card again', (now) => now[0]?.id === expected[0])
  })

  test("the listening dot's two rings pulse as a 2 s ease-out, the second 1 s behind, shown every 100 ms", async () => {
    await list.waitForSelector('.listening.active .ring')
    const samples = await list.evaluate(() => {
      const rings = [...document.querySelectorAll('.listening .ring')]
      // The same pulse as one continuous CSS ease-out animation, held at a moment.
      const style = document.createElement('style')
      style.textContent = '@keyframes reference-pulse { from { opacity: 0.8; transform: scale(1) } to { opacity: 0; transform: scale(3) } }'
      const reference = document.createElement('div')
      document.head.append(style)
      document.body.append(reference)
      const heldAt = (ms) => {
        reference.style.animation = `reference-pulse 2s ease-out ${-ms}ms infinite paused`
        const shown = getComputedStyle(reference)
        return [shown.opacity, shown.transform]
      }
      const found = []
      rings.forEach((ring, i) => {
        const [pulse] = ring.getAnimations()
        pulse.pause()
        for (const ms of [0, 120, 500, 1337, 1990, 2120]) {
          // The second ring's pulse starts 1 s after the first's.
          pulse.currentTime = ms + i * 1000
          const shown = getComputedStyle(ring)
          found.push({ ring: i, ms, shown: [shown.opacity, shown.transform], expected: heldAt(Math.floor(ms / 100) * 100) })
        }
        pulse.play()
      })
      reference.remove()
      style.remove()
      return found
    })
    assert.equal(samples.length, 12)
    for (const { ring, ms, shown, expected } of samples) assert.deepEqual(shown, expected, `ring ${ring} at ${ms} ms`)
  })
})

describe('the list window cut while it shows its last cards', () => {
  test('a count cut leaves every remaining row reachable, in order', async () => {
    const desktop = await startDesktop({ settings: { autoHideWindow: false } })
    try {
      const { session, list } = desktop
      await list.waitForSelector('.list-view', { polling: 50 })
      await invokeIn(list, 'plugin:window|show', { label: 'list' })
      await invokeIn(list, 'plugin:sql|execute', {
        db: DB,
        query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
                INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'row to cut ' || i, 11, $1 - i * 1000, 'text' FROM n`,
        values: [Date.now() - 3_600_000],
      })
      const order = async () =>
        (
          await invokeIn(list, 'plugin:sql|select', {
            db: DB, query: 'SELECT id FROM clipboard_items ORDER BY top_time DESC, copy_order DESC, copy_time DESC, id DESC', values: [],
          })
        ).map((row) => String(row.id))
      const ids = () => list.$$eval('.clipboard-card', (all) => all.map((card) => card.id))
      const scroll = (toBottom) =>
        list.evaluate((toBottom) => {
          const scroller = document.querySelector('.clipboard-list .n-scrollbar-container')
          scroller.scrollTop = toBottom ? scroller.scrollHeight : 0
        }, toBottom)
      // Scrolls on to one end of the list until its card there is LAST; answers every card seen on
      // the way, in order.
      const scrollThrough = async (toBottom, last) => {
        let seen = await ids()
        while ((toBottom ? seen.at(-1) : seen[0]) !== last) {
          const edge = toBottom ? seen.at(-1) : seen[0]
          const now = await waitFor(`cards past ${edge} to the ${toBottom ? 'bottom' : 'top'}`, async () => {
            await scroll(toBottom)
            const shown = await ids()
            return (toBottom ? shown.at(-1) : shown[0]) !== edge ? shown : undefined
          })
          const known = new Set(seen)
          const added = now.filter((id) => !known.has(id))
          seen = toBottom ? [...seen, ...added] : [...added, ...seen]
        }
        return seen
      }

      const before = await order()
      await list.evaluate(() => window.__vellumine.emit('reload-items'))
      await waitFor('the first page again', async () => (await ids())[0] === before[0])
      await scrollThrough(true, before.at(-1))
      // Only the 100 newest are kept: the next copy cuts the cards shown.
      await list.evaluate(() => window.__vellumine.emit('update-data-history-restrict', { dataRetentionDays: 0, maxHistoryItems: 100 }))
      const text = `the copy that cuts ${Math.random()}`
      await copyToClipboard(session, text)
      const kept = await waitFor('the history cut to 100 rows', async () => {
        const now = await order()
        return now.length === 100 ? now : undefined
      })
      await waitFor('the cards of kept rows only', async () => {
        const shown = await ids()
        return shown.length > 0 && shown.every((id) => kept.includes(id))
      })
      await scrollThrough(false, kept[0])
      assert.deepEqual(await scrollThrough(true, kept.at(-1)), kept)
    } finally {
      await desktop.stop()
    }
  })
})
