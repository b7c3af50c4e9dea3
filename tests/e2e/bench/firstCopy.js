// The first large copy after a start: a 1 MiB CJK text copied as soon as the list page has started
// and its window shows; the longest stall of the list page's main thread (a 20 ms timer) from the
// copy until its card is drawn and what follows the drawing. One fresh program per run.
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { longestStall } from './longestStall.js'

const STALL_TIMER_MS = 20
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// Common CJK ideographs in lines of 40, about 1 MiB in UTF-8 (3 bytes each).
export function cjkTextOf(head, bytes) {
  const lines = [head]
  let size = Buffer.byteLength(head)
  for (let i = 0; size < bytes; i++) {
    const line = Array.from({ length: 40 }, (_, k) => String.fromCodePoint(0x4e00 + ((i * 40 + k) * 7919) % 0x5000)).join('') + '\n'
    lines.push(line)
    size += Buffer.byteLength(line)
  }
  return lines.join('')
}

// Answers the longest stall in ms of the first large copy after one start.
export async function firstLargeCopyStall() {
  const desktop = await startDesktop({ settings: { autoHideWindow: false } })
  try {
    const { list, session } = desktop
    await listStarted(list)
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await waitFor('the list window shown', () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' }))
    const stall = longestStall(list, STALL_TIMER_MS)
    const head = `first ${Math.random()}\n`
    await stall.start()
    await copyToClipboard(session, cjkTextOf(head, 1 << 20))
    await list.waitForFunction(
      (head) => [...document.querySelectorAll('.clipboard-card')].some((card) => card.textContent.includes(head.trim())),
      { timeout: 120000, polling: 50 },
      head,
    )
    await sleep(1500)
    return await stall.stop()
  } finally {
    await desktop.stop()
  }
}
