// The preview window: the time to show a text just below the size limit, a 1 MiB code file (its
// first screen highlighted, and then every block), the notice of a 50 MiB text (which is never
// read) and a 10,000-entry zip tree; one search step in the text and the code; and how long the
// list window waits for a trivial call meanwhile.
import { closeSync, mkdirSync, openSync, writeFileSync, ftruncateSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { zipFile } from '../support/zipFile.js'
import { slowestCall } from './slowestCall.js'
import { percentile, printFigure } from './stats.js'

const RUNS = Number(process.env.BENCH_RUNS ?? 7)
const TEXT_BYTES = 10 * 1024 * 1024 - 1
const CODE_BYTES = 1024 * 1024
const HUGE_BYTES = 50 * 1024 * 1024
const ZIP_ENTRIES = 10000
// Every this many lines holds the word the searches look for.
const NEEDLE_EVERY = 1000

// Lines of LINE(i) up to exactly BYTES, the first line naming the copy.
function linesOf(bytes, first, line) {
  const parts = [first]
  let length = Buffer.byteLength(first)
  for (let i = 0; length < bytes; i++) {
    const next = line(i)
    parts.push(next)
    length += Buffer.byteLength(next)
  }
  return Buffer.from(parts.join('')).subarray(0, bytes)
}

const textLine = (i) => `line ${String(i).padStart(7, '0')} of the text${i % NEEDLE_EVERY === 0 ? ' needle' : ''} keeps going a while\n`
const codeLine = (i) =>
  i % 4 === 0
    ? `function step${i}(value) {${i % NEEDLE_EVERY === 0 ? ' // needle' : ''}\n`
    : i % 4 === 3
      ? '}\n'
      : `  return value.map((x) => x * ${i} + 'text').join(', ')\n`

function sparseFile(path, bytes) {
  const fd = openSync(path, 'w')
  ftruncateSync(fd, bytes)
  closeSync(fd)
}

const desktop = await startDesktop()
try {
  const folder = join(desktop.session.folders.home, 'bench-preview')
  mkdirSync(folder, { recursive: true })
  const file = (name) => join(folder, name)
  for (const copy of ['a', 'b']) {
    writeFileSync(file(`text-${copy}.txt`), linesOf(TEXT_BYTES, `copy ${copy}\n`, textLine))
    writeFileSync(file(`code-${copy}.js`), linesOf(CODE_BYTES, `// copy ${copy}\n`, codeLine))
    writeFileSync(file(`tree-${copy}.zip`), zipFile(Array.from({ length: ZIP_ENTRIES }, (_, i) => ({ name: `folder${Math.floor(i / 100)}/file${i}.txt`, data: `entry ${i}\n` }))))
  }
  sparseFile(file('huge.txt'), HUGE_BYTES)
  writeFileSync(file('small.txt'), 'small\n')

  await invokeIn(desktop.list, 'plugin:webview|create_webview_window', {
    options: { label: 'preview', url: `/preview?filePath=${encodeURIComponent(file('small.txt'))}&isFolder=false`, width: 600, height: 500 },
  })
  const preview = await desktop.program.page('/preview', 30000)
  await preview.waitForFunction(() => !!document.querySelector('.text-view')?.textContent, { timeout: 30000 })

  // The page's own helpers: switch to a file and wait, frame by frame, until READY holds.
  await preview.evaluate(() => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()))
    window.benchUntil = async (ready) => {
      const deadline = performance.now() + 120000
      while (!ready()) {
        if (performance.now() > deadline) throw new Error('the preview never got ready')
        await frame()
      }
      // A frame callback runs before that frame's layout: the second one comes after it is drawn.
      await frame()
      await frame()
    }
    // What each kind of file shows once it is loaded; COPY names which of two copies.
    window.benchReady = {
      text: (copy) => document.querySelector('.text-view')?.firstElementChild?.textContent?.startsWith(`copy ${copy}`),
      code: (copy) => document.querySelector('.__code__ .hljs-comment')?.textContent === `// copy ${copy}`,
      // Every block of the code highlighted, not only the first screen.
      codeWhole: (copy) => window.benchReady.code(copy) && document.querySelector('.__code__')?.dataset.highlighted === 'all',
      zip: (copy) => document.querySelector('.package-preview .n-tree-node-content__text')?.textContent === `tree-${copy}.zip`,
      small: () => !!document.querySelector('.text-view')?.textContent,
      notice: () => !!document.querySelector('.preview-notice[data-notice="large-file"]'),
    }
    window.benchShow = async (filePath, kind, copy) => {
      const ready = () => window.benchReady[kind](copy)
      const start = performance.now()
      await window.__vellumine.emitTo('preview', 'reload-preview', { filePath, isFolder: false })
      await window.benchUntil(ready)
      return performance.now() - start
    }
    window.benchSearch = async (query, count) => {
      const input = document.querySelector('.search-input input')
      const start = performance.now()
      input.value = query
      input.dispatchEvent(new Event('input', { bubbles: true }))
      await window.benchUntil(
        () => document.querySelector('.current-match')?.textContent === query && document.querySelector('.search-counter')?.textContent === `1 / ${count}`,
      )
      return performance.now() - start
    }
  })

  const calls = slowestCall(desktop.list)

  await calls.start()
  await new Promise((resolve) => setTimeout(resolve, 3000))
  const idle = await calls.stop()
  await calls.start()

  // Alternates between the two copies so that every run loads a new file.
  const show = (path, kind, copy) => preview.evaluate((path, kind, copy) => window.benchShow(path, kind, copy), path, kind, copy)
  async function showTimes(kind, pathOf) {
    const times = []
    for (let i = 0; i < RUNS; i++) {
      const copy = i % 2 ? 'b' : 'a'
      times.push(await show(pathOf(copy), kind, copy))
    }
    return times
  }
  async function searchTimes(count) {
    const times = []
    for (let i = 0; i < RUNS; i++) times.push(await preview.evaluate((query, count) => window.benchSearch(query, count), i % 2 ? 'eedle' : 'needle', count))
    return times
  }
  const clearSearch = () =>
    preview.evaluate(() => {
      const input = document.querySelector('.search-input input')
      input.value = ''
      input.dispatchEvent(new Event('input', { bubbles: true }))
    })
  const figures = (key, samples) => {
    printFigure(`${key}_p50_ms`, percentile(samples, 0.5), 'ms')
    printFigure(`${key}_p95_ms`, percentile(samples, 0.95), 'ms')
  }

  const textNeedles = linesOf(TEXT_BYTES, 'copy a\n', textLine).toString().split('needle').length - 1
  figures('preview_text_10mib_show', await showTimes('text', (copy) => file(`text-${copy}.txt`)))
  figures('preview_text_10mib_search_step', await searchTimes(textNeedles))
  await clearSearch()

  const codeNeedles = linesOf(CODE_BYTES, '// copy a\n', codeLine).toString().split('needle').length - 1
  figures('preview_code_1mib_shown', await showTimes('code', (copy) => file(`code-${copy}.js`)))
  figures('preview_code_1mib_highlighted_whole', await showTimes('codeWhole', (copy) => file(`code-${copy}.js`)))
  figures('preview_code_1mib_search_step', await searchTimes(codeNeedles))
  await clearSearch()

  const noticeTimes = []
  for (let i = 0; i < RUNS; i++) {
    await show(file('small.txt'), 'small')
    noticeTimes.push(await show(file('huge.txt'), 'notice'))
  }
  figures('preview_text_50mib_notice', noticeTimes)

  figures('preview_zip_10000_tree', await showTimes('zip', (copy) => file(`tree-${copy}.zip`)))

  printFigure('preview_list_call_max_ms', await calls.stop(), 'ms')
  printFigure('preview_list_call_idle_max_ms', idle, 'ms')
} finally {
  await desktop.stop()
}
