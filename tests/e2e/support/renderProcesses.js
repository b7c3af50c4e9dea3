// The web engine's render processes behind the program's windows, as the program names them in its
// log ("window LABEL: its page runs in process PID"), and their ends as a crash or the
// out-of-memory killer would make them.
import { readFileSync } from 'node:fs'
import { HANG_MS } from './bounds.js'
import { isRunning, statFields } from './processes.js'
import { waitFor, withOutputOf } from './program.js'

const runsIn = (label) => new RegExp(`window ${label}: its page runs in process (\\d+)`, 'g')

// The processes the window LABEL's page has run in so far, the first first.
export const pageProcesses = (program, label) => [...program.output.join('').matchAll(runsIn(label))].map((match) => Number(match[1]))

// Whether ID is a render process of the web engine that PROGRAM started (a child of its child).
function isRenderProcessOf(program, id) {
  const isRenderer = readFileSync(`/proc/${id}/cmdline`, 'latin1').includes('--type=renderer')
  for (let at = id; at > 1; at = Number(statFields(`/proc/${at}/stat`)[1])) if (at === program.child.pid) return isRenderer
  return false
}

// The process the window LABEL's page runs in now, once it runs in one more than KNOWN.
export async function pageProcess(program, label, known = 0) {
  return waitFor(`window ${label}'s page in a render process of its own (${known} so far)`, async () => {
    const ids = pageProcesses(program, label)
    return ids.length > known && isRunning(ids.at(-1)) ? ids.at(-1) : undefined
  }).catch(withOutputOf(program))
}

// Ends the render process of window LABEL's page with SIGKILL once it runs; resolves, once that one
// has ended, with how many the page had run in up to it. The page may be in the next one already.
export async function killPageProcess(program, label, known = 0) {
  const id = await pageProcess(program, label, known)
  const upToIt = pageProcesses(program, label).lastIndexOf(id) + 1
  if (!isRenderProcessOf(program, id)) throw new Error(`process ${id} is no render process of the program`)
  process.kill(id, 'SIGKILL')
  await waitFor(`process ${id} to end`, async () => !isRunning(id))
  return upToIt
}

// The page at PATH (of app://localhost) once its window shows a new one in place of PAGE, whose
// render process ended, with the program's bridge and SELECTOR in it.
export async function pageAgain(program, path, page, selector) {
  const ended = page.target()
  const fresh = await waitFor(`a new page at ${path}`, async () => {
    const target = program.browser.targets().find((target) => target !== ended && target.type() === 'page' && new URL(target.url()).pathname === path)
    return target?.page()
  })
  fresh.setDefaultTimeout(HANG_MS)
  await fresh.waitForFunction((selector) => !!window.__vellumine && !!document.querySelector(selector), { polling: 50 }, selector)
  return fresh
}
