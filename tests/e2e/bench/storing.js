// Storing copies through one long session, the list window shown: rows stored per second by a
// burst of copies at the start and again after many copies, how many of the copies made at 20 a
// second up to the 1,000th were not rows yet when the last of them was read, the list renderer's
// memory after 1,000 and after all copies, and the time from SIGTERM to exit with copies still unstored.
//   BENCH_COPIES (5000)  copies of the session between the two bursts' measures
//   BENCH_BURST (200)    copies of each burst
//   BENCH_PENDING (300)  copies copied as fast as they go right before the SIGTERM
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { rendererOf, residentMb } from './processMemory.js'
import { printFigure } from './stats.js'

const COPIES = Number(process.env.BENCH_COPIES ?? 5000)
const BURST = Number(process.env.BENCH_BURST ?? 200)
const PENDING = Number(process.env.BENCH_PENDING ?? 300)
// About 1 KB or a few, every one of a length of its own: the host's log names a text it read by its
// length alone, and copies made fast may be read as one.
let made = 0
const textOf = (label) => `${label} ${made} ${Math.random()} `.padEnd(1000 + made++, 'copied text ')
const lengthsRead = () =>
  new Set(
    program.output
      .join('')
      .split('\n')
      .filter((line) => line.includes('检测到剪贴板有复制到新的文本，text:<'))
      .map((line) => Number(/<(\d+) characters>/.exec(line)[1])),
  )
// Copies the host read whose lengths lie in [FROM, TO).
const readBetween = (from, to) => [...lengthsRead()].filter((length) => length >= from && length < to).length
// Storing at 4 rows a second, a session's copies take minutes.
const SLOW_MS = 1_800_000

const desktop = await startDesktop({ settings: { maxHistoryItems: 0 } })
const { session, list, program } = desktop
try {
  await listStarted(list)
  // The list window is shown, as a user looking at it would have it: a hidden page lays out nothing.
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  const renderer = await rendererOf(list, program.child.pid)
  const rows = async () => {
    const answer = await invokeIn(list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n FROM clipboard_items', values: [] })
    return Array.isArray(answer) ? answer[0].n : 0
  }
  // Copies COUNT texts, PACE ms apart (0: as fast as they go), and waits until every one the host
  // read is a row; answers the rows stored per second from the first copy on, and how many copies
  // read were not rows yet when the last was read.
  const copies = async (label, count, pace = 0) => {
    const before = await rows()
    const from = 1000 + made
    const started = Date.now()
    for (let i = 0; i < count; i++) {
      if (pace) await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + i * pace - Date.now())))
      await copyToClipboard(session, textOf(label))
    }
    const last = 1000 + made - 1
    await waitFor(`the last ${label} copy read`, async () => lengthsRead().has(last), SLOW_MS)
    const read = readBetween(from, last + 1)
    const behind = before + read - (await rows())
    await waitFor(`the ${label} copies stored`, async () => (await rows()) >= before + read, SLOW_MS)
    return { perSecond: read / ((Date.now() - started) / 1000), behind, read }
  }
  const burst = async (label, count) => (await copies(label, count)).perSecond
  // At 20 a second.
  const paced = (label, count) => copies(label, count, 50)
  printFigure('renderer_at_start_mb', residentMb(renderer), 'MB')
  printFigure('stored_per_s_at_start', await burst('first', BURST), 'rows/s')
  const upToThousand = await paced('session', Math.min(1000, COPIES) - BURST)
  printFigure('unstored_when_last_paced_copy_read', upToThousand.behind, `of ${upToThousand.read} read`)
  printFigure('renderer_after_1000_copies_mb', residentMb(renderer), 'MB')
  if (COPIES > 1000) {
    await paced('longer session', COPIES - 1000)
    printFigure(`renderer_after_${COPIES}_copies_mb`, residentMb(renderer), 'MB')
  }
  printFigure(`stored_per_s_after_${COPIES}_copies`, await burst('late', BURST), 'rows/s')

  // As fast as they go, then SIGTERM once the host has read the last.
  const storedBefore = await rows()
  const from = 1000 + made
  for (let i = 0; i < PENDING; i++) await copyToClipboard(session, textOf('pending'))
  await waitFor('the last pending copy read', async () => lengthsRead().has(1000 + made - 1))
  const pendingRead = readBetween(from, 1000 + made)
  const unstored = storedBefore + pendingRead - (await rows())
  const signalled = Date.now()
  program.child.kill('SIGTERM')
  await program.exited
  printFigure('sigterm_to_exit_ms', Date.now() - signalled, 'ms')
  printFigure('unstored_at_sigterm', unstored, 'copies')
  const kept = /尚未存储的 (\d+) 条剪贴板变化已保留/.exec(program.output.join(''))
  printFigure('kept_for_next_start', kept ? Number(kept[1]) : 0, 'copies')

  // The next start stores them.
  const again = await startProgram(session)
  try {
    const next = await again.page('/list')
    await next.waitForFunction(() => !!window.__vellumine, { polling: 50 })
    const restarted = Date.now()
    const stored = async () => {
      const answer = await invokeIn(next, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n FROM clipboard_items', values: [] })
      return Array.isArray(answer) ? answer[0].n : 0
    }
    await waitFor('the kept copies stored', async () => (await stored()) >= storedBefore + pendingRead, SLOW_MS)
    printFigure('rows_after_next_start', await stored(), `of ${storedBefore + pendingRead} read`)
    printFigure('kept_stored_after_start_ms', Date.now() - restarted, 'ms')
  } finally {
    await again.stop()
  }
} finally {
  await desktop.stop()
}
