import { statSync } from 'node:fs'
import { join } from 'node:path'
import { printFigure } from './stats.js'

const MB = 1024 * 1024

// The history file of DESKTOP and the log (-wal) and log index (-shm) beside it, looked at every
// tenth of a second: their largest sizes so far, and the sizes now.
export function watchHistoryFiles(desktop) {
  const folder = join(desktop.session.folders.data, 'com.marn.Vellumine')
  const sizeOf = (name) => {
    try {
      return statSync(join(folder, name)).size
    } catch {
      return 0
    }
  }
  const largest = { db: 0, wal: 0, shm: 0 }
  const sample = () => {
    for (const [key, name] of [['db', 'clipboard.db'], ['wal', 'clipboard.db-wal'], ['shm', 'clipboard.db-shm']])
      largest[key] = Math.max(largest[key], sizeOf(name))
  }
  const timer = setInterval(sample, 100)
  return {
    // Prints the figures once the history has been at rest a moment: its file, and what the log adds
    // at its largest and now.
    async print() {
      await new Promise((resolve) => setTimeout(resolve, 3000))
      sample()
      printFigure('history_file_mb', sizeOf('clipboard.db') / MB, 'MB')
      printFigure('history_log_largest_mb', largest.wal / MB, 'MB')
      printFigure('history_log_at_rest_mb', sizeOf('clipboard.db-wal') / MB, 'MB')
      printFigure('history_log_index_largest_kb', largest.shm / 1024, 'KB')
    },
    stop: () => clearInterval(timer),
  }
}
