// Listing 10,000-entry tar, tar.gz and RAR archives through the bridge, and how long another
// window waits for a trivial call meanwhile (the listings run off the GUI thread).
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { slowestCall } from './slowestCall.js'
import { percentile, printFigure } from './stats.js'

const ENTRIES = Number(process.env.BENCH_ENTRIES ?? 10000)
const RUNS = Number(process.env.BENCH_RUNS ?? 15)
const writeRar = fileURLToPath(new URL('../../../build/write_rar_archive', import.meta.url))

const desktop = await startDesktop()
try {
  const folder = join(desktop.session.folders.home, 'bench-archives')
  for (let i = 0; i < ENTRIES; i++) {
    const dir = join(folder, 'tree', `folder${Math.floor(i / 100)}`)
    if (i % 100 === 0) mkdirSync(dir, { recursive: true })
    writeFileSync(join(dir, `file${i}.txt`), `entry ${i}\n`)
  }
  const archives = {
    tar: ['read_tar_data', join(folder, 'a.tar')],
    targz: ['read_gzip_data', join(folder, 'a.tar.gz')],
    rar: ['read_rar_data', join(folder, 'a.rar')],
  }
  execFileSync('tar', ['-C', folder, '-cf', archives.tar[1], 'tree'])
  execFileSync('sh', ['-c', `gzip -c '${archives.tar[1]}' > '${archives.targz[1]}'`])
  execFileSync(writeRar, [archives.rar[1], String(ENTRIES), 'rar5'])

  await invokeIn(desktop.list, 'plugin:webview|create_webview_window', { options: { label: 'about', url: '/about' } })
  const other = await desktop.program.page('/about')
  await other.waitForFunction(() => !!window.__vellumine)
  const calls = slowestCall(other)

  // For comparison: the slowest answer over a few seconds with nothing else running.
  await calls.start()
  await new Promise((resolve) => setTimeout(resolve, 3000))
  const idle = await calls.stop()

  await calls.start()

  for (const [name, [command, path]] of Object.entries(archives)) {
    const samples = await desktop.list.evaluate(async (command, path, runs, expected) => {
      const times = []
      for (let i = 0; i < runs + 2; i++) {
        const start = performance.now()
        const entries = JSON.parse(await window.__vellumine.invoke(command, { path }))
        if (i >= 2) times.push(performance.now() - start)
        if (entries.length < expected) throw new Error(`${command} listed ${entries.length} entries`)
      }
      return times
    }, command, path, RUNS, ENTRIES)
    printFigure(`archive_list_${name}_p50_ms`, percentile(samples, 0.5), 'ms')
    printFigure(`archive_list_${name}_p95_ms`, percentile(samples, 0.95), 'ms')
  }

  printFigure('archive_other_call_max_ms', await calls.stop(), 'ms')
  printFigure('archive_other_call_idle_max_ms', idle, 'ms')
} finally {
  await desktop.stop()
}
