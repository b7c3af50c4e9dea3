// Answers the program's own file dialog under the test's display as a user would: waits for the
// window titled TITLE, types PATH into its name field and presses Enter.
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { HANG_MS } from './bounds.js'

const run = promisify(execFile)

async function findWindow(env, title, timeoutMs) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env }).catch(() => ({ stdout: '' }))
    const ids = stdout.split('\n').filter(Boolean)
    if (ids.length) return ids[ids.length - 1]
    if (Date.now() > deadline) throw new Error(`no file dialog titled ${title} appeared`)
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

export async function answerFileDialog(session, title, path, { timeoutMs = HANG_MS } = {}) {
  const env = session.env
  const id = await findWindow(env, title, timeoutMs)
  await run('xdotool', ['windowfocus', '--sync', id], { env })
  // The name field has the focus; what it holds (a proposed name) is replaced.
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a'], { env })
  await run('xdotool', ['type', '--delay', '20', path], { env })
  await run('xdotool', ['key', 'Return'], { env })
}

/** Closes the dialog titled TITLE without choosing anything. */
export async function cancelFileDialog(session, title, { timeoutMs = HANG_MS } = {}) {
  const env = session.env
  const id = await findWindow(env, title, timeoutMs)
  await run('xdotool', ['windowfocus', '--sync', id], { env })
  await run('xdotool', ['key', 'Escape'], { env })
}
