// Histories whose first page holds one very large entry, and the list window's answer times
// while it starts with them.
import { startDesktop } from './desktop.js'
import { invokeIn, startProgram, waitFor } from './program.js'
import { HANG_MS } from './bounds.js'

// Made by SQLite itself, so none of it crosses the bridge.
export const LARGE_ENTRIES = [
  {
    name: 'a 20 MB text',
    key: 'text_20mb',
    figure: 'text',
    insert: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000),
             text(t) AS (SELECT group_concat('line ' || printf('%06d', i) || ' of a long text, with words to fill it', char(10)) FROM n)
             INSERT INTO clipboard_items (content, copy_time, type, chars) SELECT t, $1, 'text', length(t) FROM text`,
  },
  {
    name: 'a 20,000-file list',
    key: 'files_20000',
    figure: 'files',
    insert: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
             INSERT INTO clipboard_items (content, copy_time, type, file_path)
             SELECT NULL, $1, 'file', json_group_array('/tmp/vellumine-large-list/file-' || i || '.txt') FROM n`,
  },
]

// A desktop whose program ran once to make the history, was given ENTRY and ended; the program is
// not running yet.
export async function desktopWithLargeEntry(entry) {
  const desktop = await startDesktop({ settings: { autoHideWindow: false } })
  try {
    // Once the list page has made its tables.
    await waitFor('the history tables', () => invokeIn(desktop.list, 'plugin:sql|select', {
      db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n FROM clipboard_items', values: [],
    }).then((answer) => Array.isArray(answer)))
    const answer = await invokeIn(desktop.list, 'plugin:sql|execute', { db: 'sqlite:clipboard.db', query: entry.insert, values: [Date.now()] })
    if (answer.rowsAffected !== 1) throw new Error(`the large entry was not stored: ${JSON.stringify(answer)}`)
    await desktop.program.stop()
    return desktop
  } catch (error) {
    await desktop.stop()
    throw error
  }
}

// Starts the program in DESKTOP's session and times bridge calls from its list window, one after
// the other, from the moment the list page has mounted until the first card has shown for SETTLE_MS.
// Answers the program, the page and every round trip in milliseconds. The calls run and are timed
// in the page: the test process's own way there would count too, and leave gaps between them.
export async function timeCallsWhileStarting(desktop, { settleMs = 3000, timeoutMs = HANG_MS } = {}) {
  const program = await startProgram(desktop.session)
  const list = await program.page('/list')
  // From the page's mount on: loading its scripts costs the same whatever the history holds.
  await list.waitForSelector('#app [data-page="list"]', { polling: 20 })
  const { samples, shown } = await list.evaluate(async (settleMs, timeoutMs) => {
    const samples = []
    const deadline = performance.now() + timeoutMs
    let shownAt
    while (performance.now() < deadline && (shownAt === undefined || performance.now() - shownAt < settleMs)) {
      const start = performance.now()
      await window.__vellumine.invoke('plugin:app|version', {})
      samples.push(performance.now() - start)
      if (shownAt === undefined && document.querySelector('.clipboard-card')) shownAt = performance.now()
      await new Promise((resolve) => setTimeout(resolve, 20))
    }
    return { samples, shown: shownAt !== undefined }
  }, settleMs, timeoutMs)
  return { program, list, samples, shown }
}
