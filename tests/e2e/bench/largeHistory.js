// The list window over a large history, at each of BENCH_SIZES rows (default 10,000, 100,000 and
// 300,000; texts of 50 B to 5 KB, links, code and file lists, made through the program's own SQL):
// - the start: from the program's launch to the first cards;
// - search: from a key to its cards and total (and to its first cards alone), for a rare and a common
//   word, typed at once (one key after the rest of the word was shown) and at 100 ms a key (from the
//   last key); and from each of the first two letters of a word to its first cards (its total may
//   follow);
// - 2,000 cards scrolled: the list renderer's memory at the start and at its highest, and the longest
//   gap between frames;
// - the count limit lowered from none to 10,000: from each of a few copies before it to its card,
//   from the next copy to its card, from each of a few copies made while the cut goes on to its
//   card, and until the history holds 10,000 rows;
// - clearing the history of all its rows (filled again after the cut): from the confirmation to an
//   empty list and footer.
// BENCH_PARTS picks some of start, search, scroll, limit and clear (default all).
import { performance } from 'node:perf_hooks'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, startProgram } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { rendererOf, residentMb } from './processMemory.js'
import { percentile, printFigure } from './stats.js'

const SIZES = (process.env.BENCH_SIZES ?? '10000,100000,300000').split(',').map(Number)
const PARTS = new Set((process.env.BENCH_PARTS ?? 'start,search,scroll,limit,clear').split(','))
const RUNS = Number(process.env.BENCH_RUNS ?? 5)
const SCROLLED_CARDS = Number(process.env.BENCH_SCROLLED_CARDS ?? 2000)
const LIMIT = 10_000
const DB = 'sqlite:clipboard.db'
const RARE = 'quokka'
const COMMON = 'data'

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
async function until(what, probe, timeoutMs = 600_000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const value = await probe().catch(() => undefined)
    if (value) return value
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`)
    await sleep(20)
  }
}

// Words to cut the texts from: "data" about every 1,500 characters, the rare word nowhere.
function wordText() {
  let seed = 7
  const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647
  const words = ['the', 'meeting', 'error', 'build', 'release', 'invoice', 'address', 'reset', 'deploy', 'function', 'return',
    'value', 'config', 'server', 'client', 'report', 'draft', 'budget', 'note', 'café', '会议', '剪贴板', 'naïve', '50%', 'user_id']
  const parts = []
  for (let size = 0; size < 12_000;) {
    const word = size % 1500 < 8 ? COMMON : words[Math.floor(random() * words.length)]
    parts.push(word)
    size += word.length + 1
  }
  return parts.join(' ')
}

// Rows FROM + 1 to ROWS, each a minute older than the one before.
async function seed(list, rows, from = 0) {
  const base = wordText()
  const now = Date.now()
  for (; from < rows; from += 20_000) {
    const to = Math.min(rows, from + 20_000)
    const answer = await invokeIn(list, 'plugin:sql|execute', {
      db: DB,
      query: `WITH RECURSIVE n(i) AS (SELECT $1 UNION ALL SELECT i + 1 FROM n WHERE i < $2),
              made AS (SELECT i, CASE WHEN i % 20 = 0 THEN 'link' WHEN i % 20 = 1 THEN 'code' WHEN i % 50 = 2 THEN 'file' ELSE 'text' END AS type,
                (CASE WHEN i % 997 = 0 THEN '${RARE} ' ELSE '' END) ||
                substr($3, 1 + (i * 7919) % 6000, CASE WHEN i % 10 < 7 THEN 50 + (i * 37) % 450 ELSE 500 + (i * 131) % 4500 END) AS body FROM n)
              INSERT INTO clipboard_items (content, chars, copy_time, type, file_path)
              SELECT CASE type WHEN 'file' THEN NULL WHEN 'link' THEN 'https://example.com/' || i || '/' || substr(body, 1, 40) ELSE body END,
                CASE type WHEN 'file' THEN NULL ELSE length(body) END, $4 - i * 60000, type,
                CASE type WHEN 'file' THEN '["/home/user/Documents/report-' || i || '.pdf"]' END FROM made`,
      values: [from + 1, to, base, now],
    })
    if (answer.error) throw new Error(`the rows were not made: ${answer.error}`)
  }
}

const totalShown = (list) => list.$eval('.clipboard-footer .total', (element) => Number(element.textContent.replace(/\D/g, '')))

async function expectedTotal(list, word) {
  const pattern = `%${word}%`
  const [{ n }] = await invokeIn(list, 'plugin:sql|select', {
    db: DB, query: 'SELECT COUNT(*) AS n FROM clipboard_items WHERE content LIKE $1 OR file_path LIKE $1', values: [pattern],
  })
  return n
}

// Resolves once, after KEYS more keys, the page shows WORD's total (unless TOTAL is undefined) and,
// unless it has none, a first card holding it; answers the page's time of that. Every key empties the
// list at once, so what shows after the last key is that key's answer.
const shownAt = (list, word, total, keys) =>
  list.evaluate(
    (word, total, keys) =>
      new Promise((resolve) => {
        const target = window.benchKeyCount + keys
        let emptied = false
        const done = () => {
          const footer = document.querySelector('.clipboard-footer .total')
          if (total !== undefined && (!footer || Number(footer.textContent.replace(/\D/g, '')) !== total)) return false
          const card = document.querySelector('.clipboard-card')
          return total === 0 || Boolean(card && card.textContent.toLowerCase().includes(word))
        }
        document.addEventListener('keydown', () => (emptied = false), true)
        const observer = new MutationObserver(() => {
          if (window.benchKeyCount < target) return
          if (!done()) emptied = true
          else if (emptied) {
            observer.disconnect()
            resolve(performance.now())
          }
        })
        observer.observe(document.body, { subtree: true, childList: true, characterData: true })
        // A page that never shows it answers no figure rather than holding the run.
        setTimeout(() => {
          observer.disconnect()
          resolve(Number.NaN)
        }, 60_000)
      }),
    word,
    total,
    keys,
  )

// Resolves once, after KEYS more keys, the list was emptied and then shows a first card holding
// TEXT, whatever the footer says yet; answers the page's time of that.
const cardsShownAt = (list, text, keys) => shownAt(list, text, undefined, keys)

async function setSearch(list, text) {
  await list.click('#search-input', { count: 3 })
  await list.keyboard.press('Backspace')
  if (text) await list.type('#search-input', text)
}

async function lastKeyTime(list) {
  return list.evaluate(() => window.benchLastKey)
}

async function searchFigures(list, size) {
  await list.evaluate(() => {
    if (window.benchKeys) return
    window.benchKeys = true
    window.benchKeyCount = 0
    document.addEventListener('keydown', (event) => {
      window.benchLastKey = event.timeStamp
      window.benchKeyCount++
    }, true)
  })
  await list.hover('.nav-entry[data-key="数据"]')
  await list.click('.nav-row[data-key="搜索"]')
  await list.waitForSelector('#search-input')
  const everything = await totalShown(list)
  for (const [name, word] of [['rare', RARE], ['common', COMMON]]) {
    const total = await expectedTotal(list, word)
    const once = []
    const onceCards = []
    const typed = []
    for (let run = 0; run < RUNS; run++) {
      // One key: the word but its last letter is shown first.
      await setSearch(list, word.slice(0, -1))
      await until('the word but its last letter', async () => (await totalShown(list)) >= total && (await totalShown(list)) < everything)
      await sleep(300)
      const shown = shownAt(list, word, total, 1)
      const first = cardsShownAt(list, word, 1)
      await list.type('#search-input', word.slice(-1))
      once.push((await shown) - (await lastKeyTime(list)))
      onceCards.push((await first) - (await lastKeyTime(list)))
      // The whole word at 100 ms a key, from an empty box.
      await setSearch(list, '')
      await until('every row again', async () => (await totalShown(list)) === everything)
      await sleep(300)
      const typedShown = shownAt(list, word, total, word.length)
      await list.type('#search-input', word, { delay: 100 })
      typed.push((await typedShown) - (await lastKeyTime(list)))
    }
    printFigure(`rows_${size}_search_${name}_key_to_cards_p50`, percentile(once, 0.5), 'ms')
    printFigure(`rows_${size}_search_${name}_key_to_cards_max`, Math.max(...once), 'ms')
    printFigure(`rows_${size}_search_${name}_key_to_first_cards_p50`, percentile(onceCards, 0.5), 'ms')
    printFigure(`rows_${size}_search_${name}_typed_last_key_to_cards_p50`, percentile(typed, 0.5), 'ms')
  }
  // The first two letters of a word, typed one at a time into an empty box: each to its first cards.
  const letters = [[], []]
  for (let run = 0; run < RUNS; run++) {
    await setSearch(list, '')
    await until('every row again', async () => (await totalShown(list)) === everything)
    await sleep(300)
    for (const [i, prefix] of [COMMON.slice(0, 1), COMMON.slice(0, 2)].entries()) {
      const shown = cardsShownAt(list, prefix, 1)
      await list.type('#search-input', prefix.slice(-1))
      letters[i].push((await shown) - (await lastKeyTime(list)))
      await sleep(1000)
    }
  }
  for (const [i, times] of letters.entries()) {
    printFigure(`rows_${size}_search_letter_${i + 1}_key_to_first_cards_p50`, percentile(times, 0.5), 'ms')
    printFigure(`rows_${size}_search_letter_${i + 1}_key_to_first_cards_max`, Math.max(...times), 'ms')
  }
  await setSearch(list, '')
  await until('every row again', async () => (await totalShown(list)) === everything)
  await sleep(300)
  await list.keyboard.press('Escape')
  await list.waitForSelector('#search-input', { hidden: true })
}

async function scrollFigures(list, host, size) {
  const renderer = await rendererOf(list, host)
  await list.evaluate(() => window.gc?.())
  const start = residentMb(renderer)
  let highest = start
  await list.evaluate(() => {
    window.benchGap = 0
    window.benchFrames = true
    let last = performance.now()
    const frame = (now) => {
      window.benchGap = Math.max(window.benchGap, now - last)
      last = now
      if (window.benchFrames) requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
  })
  const seen = new Set()
  while (seen.size < SCROLLED_CARDS) {
    const before = await list.$$eval('.clipboard-card', (all) => all.map((card) => card.id))
    before.forEach((id) => seen.add(id))
    await list.evaluate(() => {
      const scroller = document.querySelector('.clipboard-list .n-scrollbar-container')
      scroller.scrollTop = scroller.scrollHeight
    })
    await until('the next cards', async () => (await list.$$eval('.clipboard-card', (all) => all.at(-1)?.id)) !== before.at(-1))
    highest = Math.max(highest, residentMb(renderer))
  }
  const gap = await list.evaluate(() => {
    window.benchFrames = false
    return window.benchGap
  })
  const cards = await list.$$eval('.clipboard-card', (all) => all.length)
  printFigure(`rows_${size}_scroll_${SCROLLED_CARDS}_renderer_start`, start, 'MB')
  printFigure(`rows_${size}_scroll_${SCROLLED_CARDS}_renderer_highest`, highest, 'MB')
  printFigure(`rows_${size}_scroll_${SCROLLED_CARDS}_renderer_growth`, highest - start, 'MB')
  printFigure(`rows_${size}_scroll_${SCROLLED_CARDS}_longest_frame_gap`, gap, 'ms')
  printFigure(`rows_${size}_scroll_${SCROLLED_CARDS}_cards_in_page`, cards, 'cards')
  // Back to the first page for what follows.
  await list.evaluate(() => window.__vellumine.emit('reload-items'))
  await until('the first page again', async () => (await list.$$eval('.clipboard-card', (all) => all.length)) <= 10)
}

// Copies TEXT and answers the time until the list shows its card.
async function copyToCard(list, session, text) {
  const began = performance.now()
  await copyToClipboard(session, text)
  await until('its card', async () => list.$$eval('.clipboard-card', (all, text) => all.some((card) => card.textContent.includes(text)), text))
  return performance.now() - began
}

async function countLimitFigures(list, session, size) {
  // Copies with no limit set, the figure a copy during the cut compares with.
  const plain = []
  for (let i = 0; i < 5; i++) {
    plain.push(await copyToCard(list, session, `copied with no limit ${i} ${Date.now()}`))
    await sleep(500)
  }
  printFigure(`rows_${size}_no_limit_copy_to_card_p50`, percentile(plain, 0.5), 'ms')
  printFigure(`rows_${size}_no_limit_copy_to_card_max`, Math.max(...plain), 'ms')
  await list.evaluate((limit) => window.__vellumine.emit('update-data-history-restrict', { dataRetentionDays: 0, maxHistoryItems: limit }), LIMIT)
  const started = performance.now()
  printFigure(`rows_${size}_limit_${LIMIT}_copy_to_card`, await copyToCard(list, session, `copied over the limit ${Date.now()}`), 'ms')
  // Copies while the cut goes on, each to its card.
  const during = []
  for (let i = 0; i < 5; i++) {
    const [{ n }] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM clipboard_items', values: [] })
    if (n <= LIMIT + 1) break
    during.push(await copyToCard(list, session, `copied during the cut ${i} ${Date.now()}`))
    await sleep(500)
  }
  if (during.length) {
    printFigure(`rows_${size}_limit_${LIMIT}_copies_during_cut`, during.length, 'copies')
    printFigure(`rows_${size}_limit_${LIMIT}_copy_during_cut_to_card_p50`, percentile(during, 0.5), 'ms')
    printFigure(`rows_${size}_limit_${LIMIT}_copy_during_cut_to_card_max`, Math.max(...during), 'ms')
  }
  await until('the history cut to the limit', async () => {
    const [{ n }] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM clipboard_items', values: [] })
    return n <= LIMIT + 1
  })
  printFigure(`rows_${size}_limit_${LIMIT}_copy_to_cut_done`, performance.now() - started, 'ms')
}

async function clearFigure(list, size) {
  // Back to every row, if the count limit cut them.
  const [{ n }] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM clipboard_items', values: [] })
  if (n < size) {
    await list.evaluate(() => window.__vellumine.emit('update-data-history-restrict', { dataRetentionDays: 0, maxHistoryItems: 0 }))
    await seed(list, size, LIMIT + 1)
    await list.evaluate(() => window.__vellumine.emit('reload-items'))
    // The cut may still take its last step meanwhile: the footer counts what is there.
    await until('every row counted', async () => {
      const [{ n: now }] = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT COUNT(*) AS n FROM clipboard_items', values: [] })
      return now >= size - LIMIT && (await totalShown(list)) === now
    })
  }
  await list.click('.clipboard-footer .clear-icon')
  await list.waitForSelector('.n-dialog__action button:last-child')
  const started = performance.now()
  await list.click('.n-dialog__action button:last-child')
  await until('an empty list', async () => (await totalShown(list)) === 0 && !(await list.$('.clipboard-card')))
  printFigure(`rows_${size}_clear`, performance.now() - started, 'ms')
}

for (const size of SIZES) {
  const desktop = await startDesktop({ settings: { autoHideWindow: false, maxHistoryItems: 0 } })
  let program = desktop.program
  try {
    await desktop.list.waitForSelector('.list-view')
    await seed(desktop.list, size)
    await program.stop()
    const launched = performance.now()
    program = await startProgram(desktop.session)
    const list = await program.page('/list')
    await list.waitForSelector('.clipboard-card', { polling: 20, timeout: 120_000 })
    if (PARTS.has('start')) printFigure(`rows_${size}_start_to_cards`, performance.now() - launched, 'ms')
    await until('the start to end', async () => list.evaluate(() => !document.querySelector('[data-page="list"] .loading')))
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    if (PARTS.has('search')) await searchFigures(list, size)
    if (PARTS.has('scroll')) await scrollFigures(list, program.child.pid, size)
    if (PARTS.has('limit')) await countLimitFigures(list, desktop.session, size)
    if (PARTS.has('clear')) await clearFigure(list, size)
  } finally {
    if (program !== desktop.program) await program.stop()
    await desktop.stop()
  }
}
