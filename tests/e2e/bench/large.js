// Bridge round trips from the list window while the program starts with one very large entry on
// its first page (a 20 MB text, a 20,000-file list), over several starts.
import { LARGE_ENTRIES, desktopWithLargeEntry, timeCallsWhileStarting } from '../support/largeEntries.js'
import { percentile, printFigure } from './stats.js'

const STARTS = Number(process.env.BENCH_STARTS ?? 3)

for (const entry of LARGE_ENTRIES) {
  const desktop = await desktopWithLargeEntry(entry)
  const samples = []
  try {
    for (let start = 0; start < STARTS; start++) {
      const timed = await timeCallsWhileStarting(desktop)
      samples.push(...timed.samples)
      await timed.program.stop()
    }
  } finally {
    await desktop.stop()
  }
  printFigure(`start_call_${entry.key}_p50_ms`, percentile(samples, 0.5), 'ms')
  printFigure(`start_call_${entry.key}_p95_ms`, percentile(samples, 0.95), 'ms')
  printFigure(`large_${entry.figure}_max_call_ms`, Math.max(...samples), 'ms')
}
