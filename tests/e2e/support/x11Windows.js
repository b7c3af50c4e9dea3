// What the window manager of a session holds: its managed windows bottom to top with their names
// and states, its work area, and a panel-like window that reserves a strip along the screen's
// bottom edge. Read and set with xprop.
import { execFile, spawn } from 'node:child_process'
import { invokeIn, waitFor } from './program.js'

const xprop = (session, args) =>
  new Promise((resolve, reject) =>
    execFile('xprop', args, { env: session.env }, (error, stdout) => (error ? reject(error) : resolve(stdout))),
  )

// The values after "=" of one property line: `_NET_WORKAREA(CARDINAL) = 0, 0, 1280, 770`.
const values = (line) => (line.includes('=') ? line.slice(line.indexOf('=') + 1).split(',').map((value) => value.trim()) : [])

const property = (out, name) => out.split('\n').find((line) => line.startsWith(`${name}(`)) ?? ''

async function describeWindow(session, id) {
  const out = await xprop(session, ['-id', id, '_NET_WM_NAME', 'WM_NAME', '_NET_WM_STATE'])
  const nameLine = property(out, '_NET_WM_NAME') || property(out, 'WM_NAME')
  const name = nameLine ? JSON.parse(nameLine.slice(nameLine.indexOf('=') + 1).trim()) : ''
  return { id, name, states: values(property(out, '_NET_WM_STATE')) }
}

/** The name of window ID as the window manager and the taskbar read it. */
export const windowName = async (session, id) => (await describeWindow(session, id)).name

/** The ids of the windows named NAME, whether a window manager runs or not. */
export function windowsNamed(session, name) {
  const pattern = `^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`
  // xdotool answers decimal ids, and fails when it finds none.
  return new Promise((resolve) =>
    execFile('xdotool', ['search', '--name', pattern], { env: session.env }, (error, stdout) =>
      resolve(error ? [] : stdout.split('\n').filter(Boolean).map((id) => `0x${Number(id).toString(16)}`)),
    ),
  )
}

/**
 * Where the mapped window named NAME stands, as its outer corner {x, y}. With a window manager a
 * window is mapped once the manager has taken it in and placed it, so its place is settled then.
 */
export function mappedPlace(session, name) {
  const xwininfo = (id) =>
    new Promise((resolve, reject) =>
      execFile('xwininfo', ['-id', id], { env: session.env }, (error, stdout) => (error ? reject(error) : resolve(stdout))),
    )
  return waitFor(`the window ${name} mapped`, async () => {
    // Qt names its unmapped 1 x 1 group leader after the program too.
    for (const id of await windowsNamed(session, name)) {
      const info = await xwininfo(id)
      if (!/Map State: IsViewable/.test(info)) continue
      const [left = 0, , top = 0] = values(property(await xprop(session, ['-id', id, '_NET_FRAME_EXTENTS']), '_NET_FRAME_EXTENTS')).map(Number)
      const corner = (axis) => Number(new RegExp(`Absolute upper-left ${axis}:\\s*(-?\\d+)`).exec(info)[1])
      return { x: corner('X') - left, y: corner('Y') - top }
    }
    return undefined
  })
}

/**
 * The outer position the program answers for its window LABEL, titled NAME, once the window manager
 * has placed it and the program has heard where (never a place the manager is about to change).
 */
export async function placedPosition(session, page, label, name) {
  const placed = await mappedPlace(session, name)
  return waitFor(`the program to see where ${label} stands`, async () => {
    const at = await invokeIn(page, 'plugin:window|outer_position', { label })
    return at.x === placed.x && at.y === placed.y ? at : undefined
  })
}

/** The managed windows, bottom to top: {id, name, states}. */
export async function stackingOrder(session) {
  // `_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400010, 0x600010`
  const ids = (await xprop(session, ['-root', '_NET_CLIENT_LIST_STACKING'])).match(/0x[0-9a-f]+/gi) ?? []
  return Promise.all(ids.map((id) => describeWindow(session, id)))
}

/** The work area of the first desktop: {x, y, width, height}. */
export async function workArea(session) {
  const [x, y, width, height] = values(await xprop(session, ['-root', '_NET_WORKAREA'])).map(Number)
  return { x, y, width, height }
}

/**
 * A window along the bottom edge that reserves HEIGHT pixels there, as a panel does; the window
 * manager takes them out of the work area. Stop it before the session ends.
 */
export async function startBottomPanel(session, height) {
  const screen = { width: 1280, height: 800 } // the session's screen
  const title = `bottom panel ${process.pid}`
  const child = spawn('xmessage', ['-geometry', `${screen.width}x${height}+0+${screen.height - height}`, '-title', title, 'panel'], {
    env: session.env,
    stdio: 'ignore',
  })
  const exited = new Promise((resolve) => child.once('exit', resolve))
  const panel = await waitFor('the panel window', async () => (await stackingOrder(session)).find((w) => w.name === title))
  const strut = [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, screen.width - 1]
  await xprop(session, ['-id', panel.id, '-f', '_NET_WM_STRUT_PARTIAL', '32c', '-set', '_NET_WM_STRUT_PARTIAL', strut.join(',')])
  await xprop(session, ['-id', panel.id, '-f', '_NET_WM_STRUT', '32c', '-set', '_NET_WM_STRUT', strut.slice(0, 4).join(',')])
  return {
    async stop() {
      child.kill('SIGTERM')
      await exited
    },
  }
}
