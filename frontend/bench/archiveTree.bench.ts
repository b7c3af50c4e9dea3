// Times `buildArchiveTree` over wide and deep listings: 10,000 and 40,000 top-level folders, each
// with a folder entry and one file, and one path 8,000 folders deep. BENCH_RUNS runs each (default 9).
// Run: npx vite-node bench/archiveTree.bench.ts   (figures on stdout as "key: value unit")
import { performance } from 'node:perf_hooks'
import { buildArchiveTree, type ArchiveEntry } from '@/utils/archiveTree'

const RUNS = Number(process.env.BENCH_RUNS ?? 9)
const NOW = 1_700_000_000_000

function wide(folders: number): ArchiveEntry[] {
  const entries: ArchiveEntry[] = []
  for (let i = 0; i < folders; i++) entries.push({ path: `folder${i}/`, dir: true, date: 1_600_000_000 + i, size: 0 })
  for (let i = 0; i < folders; i++) entries.push({ path: `folder${i}/file${i}.txt`, dir: false, date: 1_600_000_000 + i, size: 100 + i })
  return entries
}

function deep(depth: number): ArchiveEntry[] {
  const folders = Array.from({ length: depth }, (_, i) => `d${i}`).join('/')
  return [{ path: `${folders}/leaf.txt`, dir: false, date: 1_600_000_000, size: 1 }]
}

function median(samples: number[]): number {
  const sorted = [...samples].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

function time(key: string, entries: ArchiveEntry[]): void {
  const samples: number[] = []
  for (let run = 0; run < RUNS + 1; run++) {
    const start = performance.now()
    buildArchiveTree(entries, NOW)
    if (run > 0) samples.push(performance.now() - start) // the first run warms the engine up
  }
  console.log(`${key}: ${Number(median(samples).toFixed(3))} ms`)
}

time('archive_tree_10k_ms', wide(10_000))
time('archive_tree_40k_ms', wide(40_000))
time('archive_tree_deep_8k_ms', deep(8_000))
