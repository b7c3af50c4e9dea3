// Round trips through the bridge: a trivial command, and a select of 1,000 rows.
import { startSession } from '../support/session.js'
import { startProgram } from '../support/program.js'
import { percentile, printFigure } from './stats.js'

const CALLS = Number(process.env.BENCH_CALLS ?? 500)
const SELECTS = Number(process.env.BENCH_SELECTS ?? 300)

const session = await startSession()
const program = await startProgram(session)
try {
  const page = await program.page('/list')
  await page.waitForFunction(() => !!window.__vellumine)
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
} finally {
  await program.stop()
  await session.stop()
}
