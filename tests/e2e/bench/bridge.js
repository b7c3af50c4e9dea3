// Round trips through the bridge: a trivial command, and a select of 1,000 rows. Then the host's
// memory around one call whose arguments are 30 MiB of 21-character strings, to a query that runs
// for a few seconds: before it, at its highest, and 10 s after its answer.
import { startSession } from '../support/session.js'
import { startProgram } from '../support/program.js'
import { residentMb } from './processMemory.js'
import { percentile, printFigure } from './stats.js'

const CALLS = Number(process.env.BENCH_CALLS ?? 500)
const SELECTS = Number(process.env.BENCH_SELECTS ?? 300)
const SHORT_STRINGS_MIB = Number(process.env.BENCH_SHORT_STRINGS_MIB ?? 30)
const AFTER_MS = 10000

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
} finally {
  await program.stop()
  await session.stop()
}
