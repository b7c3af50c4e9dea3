// Round trips through the bridge: a trivial command, and a select of 1,000 rows. Then the host's
// memory around one call whose arguments are 30 MiB of 21-character strings, to a query that runs
// for a few seconds: before it, at its highest, and 10 s after its answer; and around the same
// strings in 480 short calls queued behind a slow query. Then another window's slowest call while
// the list emits a large event, its slowest select while 20 link titles wait on a server that
// never answers, and the time from SIGTERM to the program's end with those titles still waiting.
import { startSession } from '../support/session.js'
import { startProgram } from '../support/program.js'
import { residentMb } from './processMemory.js'
import { percentile, printFigure } from './stats.js'
import { slowestCall } from './slowestCall.js'
import { createServer } from 'node:net'

const CALLS = Number(process.env.BENCH_CALLS ?? 500)
const SELECTS = Number(process.env.BENCH_SELECTS ?? 300)
const SHORT_STRINGS_MIB = Number(process.env.BENCH_SHORT_STRINGS_MIB ?? 30)
const AFTER_MS = 10000
const QUEUED_CALLS = Number(process.env.BENCH_QUEUED_CALLS ?? 480)
const EMIT_NUMBERS = Number(process.env.BENCH_EMIT_NUMBERS ?? 4_000_000)
const EMIT_RUNS = Number(process.env.BENCH_EMIT_RUNS ?? 5)

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

const session = await startSession()
const program = await startProgram(session)
try {
  const page = await program.page('/list')
  await page.waitForFunction(() => !!window.__vellumine)
  await sleep(3000)
  const startMb = residentMb(program.child.pid)
  const result = await page.evaluate(async (calls, selects) => {
    const host = window.__vellumine
    const time = async (count, call) => {
      const samples = []
      for (let i = 0; i < 20; i++) await call()
      for (let i = 0; i < count; i++) {
        const start = performance.now()
        await call()
        samples.push(performance.now() - start)
      }
      return samples
    }
    const db = await host.invoke('plugin:sql|load', { db: 'sqlite:bench.db' })
    await host.invoke('plugin:sql|execute', { db, query: 'DROP TABLE IF EXISTS bench', values: [] })
    await host.invoke('plugin:sql|execute', { db, query: 'CREATE TABLE bench (id INTEGER PRIMARY KEY, content TEXT, copy_time INTEGER)', values: [] })
    await host.invoke('plugin:sql|execute', {
      db,
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
              INSERT INTO bench (content, copy_time) SELECT 'row number ' || i || ' of the history', i FROM n`,
      values: [],
    })
    return {
      call: await time(calls, () => host.invoke('plugin:app|version', {})),
      select: await time(selects, () => host.invoke('plugin:sql|select', { db, query: 'SELECT * FROM bench ORDER BY id', values: [] })),
    }
  }, CALLS, SELECTS)
  printFigure('bridge_call_p50_ms', percentile(result.call, 0.5), 'ms')
  printFigure('bridge_call_p95_ms', percentile(result.call, 0.95), 'ms')
  printFigure('bridge_select1000_p50_ms', percentile(result.select, 0.5), 'ms')
  printFigure('bridge_select1000_p95_ms', percentile(result.select, 0.95), 'ms')

  const host = program.child.pid
  await sleep(3000)
  const beforeMb = residentMb(host)
  const beforeOwnMb = residentMb(host, 'RssAnon')
  let peakMb = beforeMb
  const sampler = setInterval(() => { peakMb = Math.max(peakMb, residentMb(host)) }, 50)
  const answered = await page.evaluate((mib) => {
    // "value 0000000000000001" and on: 21 characters, 24 bytes in the JSON text with quotes and comma.
    const strings = Array.from({ length: Math.floor((mib * 1024 * 1024) / 24) }, (_, i) => `value ${String(i).padStart(15, '0')}`)
    return window.__vellumine.invoke('plugin:sql|select', { db: 'sqlite:bench.db', query: 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000) SELECT count(*) > 0 AS one FROM c', values: strings })
      .then((rows) => rows[0].one, String)
  }, SHORT_STRINGS_MIB)
  if (answered !== 1) throw new Error(`the call of short strings answered ${answered}`)
  await sleep(AFTER_MS)
  clearInterval(sampler)
  printFigure('host_start_mb', startMb, 'MB')
  printFigure(`short_strings_${SHORT_STRINGS_MIB}mib_host_before_mb`, beforeMb, 'MB')
  printFigure(`short_strings_${SHORT_STRINGS_MIB}mib_host_peak_mb`, peakMb, 'MB')
  printFigure(`short_strings_${SHORT_STRINGS_MIB}mib_host_after_10s_mb`, residentMb(host), 'MB')
  printFigure(`short_strings_${SHORT_STRINGS_MIB}mib_host_own_before_mb`, beforeOwnMb, 'MB')
  printFigure(`short_strings_${SHORT_STRINGS_MIB}mib_host_own_after_10s_mb`, residentMb(host, 'RssAnon'), 'MB')

  // The same short strings in many short calls queued behind a slow one: the host while they wait,
  // and 10 s after the last has answered.
  const queuedBeforeMb = residentMb(host, 'RssAnon')
  let queuedPeakMb = queuedBeforeMb
  const queuedSampler = setInterval(() => { queuedPeakMb = Math.max(queuedPeakMb, residentMb(host, 'RssAnon')) }, 50)
  const queued = await page.evaluate(async (mib, calls) => {
    const host = window.__vellumine
    const perCall = Math.floor((mib * 1024 * 1024) / 24 / calls)
    const slow = host.invoke('plugin:sql|select', { db: 'sqlite:bench.db', query: 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000) SELECT count(*) AS n FROM c', values: [] })
    const answers = Array.from({ length: calls }, (_, call) => {
      const values = Array.from({ length: perCall }, (_, i) => `value ${String(call * perCall + i).padStart(15, '0')}`)
      return host.invoke('plugin:os|platform', { values }).then(() => true, () => false)
    })
    await slow
    return (await Promise.all(answers)).filter(Boolean).length
  }, SHORT_STRINGS_MIB, QUEUED_CALLS)
  await sleep(AFTER_MS)
  clearInterval(queuedSampler)
  printFigure(`queued_${QUEUED_CALLS}_calls_accepted`, queued, 'calls')
  printFigure(`queued_${QUEUED_CALLS}_calls_host_own_before_mb`, queuedBeforeMb, 'MB')
  printFigure(`queued_${QUEUED_CALLS}_calls_host_own_peak_mb`, queuedPeakMb, 'MB')
  printFigure(`queued_${QUEUED_CALLS}_calls_host_own_after_10s_mb`, residentMb(host, 'RssAnon'), 'MB')

  // Another window's slowest trivial call while the list emits one large event, and its slowest
  // select while 20 link titles wait on a server that never answers.
  await page.evaluate(() => window.__vellumine.invoke('plugin:webview|create_webview_window', { options: { label: 'other', url: '/tags', width: 400, height: 300 } }))
  const other = await program.page('/tags')
  await other.waitForFunction(() => !!window.__vellumine)
  await sleep(2000)
  const emitSamples = []
  for (let run = 0; run < EMIT_RUNS; run++) {
    const watch = slowestCall(other)
    await watch.start()
    await page.evaluate((count) => window.__vellumine.emit('bench-large', Array.from({ length: count }, (_, i) => i)), EMIT_NUMBERS)
    emitSamples.push(await watch.stop())
  }
  printFigure(`emit_${EMIT_NUMBERS}_numbers_other_window_slowest_call_p50_ms`, percentile(emitSamples, 0.5), 'ms')
  printFigure(`emit_${EMIT_NUMBERS}_numbers_other_window_slowest_call_max_ms`, Math.max(...emitSamples), 'ms')

  const silent = createServer(() => {})
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve))
  const titleUrls = Array.from({ length: 20 }, (_, i) => `http://127.0.0.1:${silent.address().port}/page-${i}`)
  const titleTimes = await Promise.all([page, other].map((target, n) => target.evaluate(async (urls, fetchTitles) => {
    const host = window.__vellumine
    if (fetchTitles) for (const url of urls) host.invoke('fetch_page_title', { url }).catch(() => {})
    await new Promise((resolve) => setTimeout(resolve, 500))
    const samples = []
    for (let i = 0; i < 10; i++) {
      const start = performance.now()
      await host.invoke('plugin:sql|select', { db: 'sqlite:bench.db', query: 'SELECT * FROM bench ORDER BY id LIMIT 100', values: [] })
      samples.push(performance.now() - start)
    }
    return Math.max(...samples)
  }, titleUrls, n === 0)))
  printFigure('titles_20_pending_list_slowest_select_ms', titleTimes[0], 'ms')
  printFigure('titles_20_pending_other_window_slowest_select_ms', titleTimes[1], 'ms')
  const signalled = Date.now()
  program.child.kill('SIGTERM')
  await program.exited
  printFigure('titles_20_pending_sigterm_to_exit_ms', Date.now() - signalled, 'ms')
  silent.close()
} finally {
  await program.stop()
  await session.stop()
}
