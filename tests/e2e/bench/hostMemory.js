// The host's memory as the system counts it.
import { readFileSync } from 'node:fs'

// The resident memory of the process in MB, or of a part of it: RssAnon is what is its own (not
// pages of files it maps, such as the history database).
export function residentMb(pid, field = 'VmRSS') {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(new RegExp(`${field}:\\s+(\\d+) kB`).exec(status)[1]) / 1024
}
