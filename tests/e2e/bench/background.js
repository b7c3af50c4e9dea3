// What each background effect costs: the CPU share of the program's processes with the list and
// the settings windows shown, each effect against none in the same run, and how many frames a
// second each window's effect draws (and the list window's while it is hidden). Medians over
// BENCH_RUNS rounds of every effect.
// The program starts as a user starts it, with no engine flags; BENCH_ENGINE_FLAGS sets them
// (BENCH_ENGINE_FLAGS=--disable-gpu starts it the way the tests do).
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, waitFor } from '../support/program.js'
import { openSettingsWindow } from '../support/settingsWindow.js'
import { cpuShare, sleep } from './processCpu.js'
import { percentile, printFigure } from './stats.js'

const RUNS = Number(process.env.BENCH_RUNS ?? 3)
const WINDOW_MS = Number(process.env.BENCH_WINDOW_MS ?? 5000)
const FRAMES_MS = Number(process.env.BENCH_FRAMES_MS ?? 3000)
const SETTLE_MS = 2000
const EFFECTS = ['none', 'star', 'starry-sky', 'orb', 'aurora', 'ember']

// Frames a second in which the page's effect changed what it shows: a canvas in the document drawn
// on, or an ember's place or opacity moved. Counted apart from the CPU share, since looking costs.
function framesPerSecond(page) {
  return page.evaluate(async (ms) => {
    let drew = false
    const context = CanvasRenderingContext2D.prototype
    const originals = {}
    for (const name of ['clearRect', 'drawImage', 'fill', 'fillRect', 'stroke', 'putImageData']) {
      originals[name] = context[name]
      context[name] = function (...args) {
        if (this.canvas.isConnected) drew = true
        return originals[name].apply(this, args)
      }
    }
    const embers = [...document.querySelectorAll('.ember')]
    const emberLook = () => embers.map((e) => { const style = getComputedStyle(e); return style.transform + style.opacity }).join()
    let look = emberLook()
    let frames = 0
    const start = performance.now()
    let end = start
    // Ends by a timer too: a window that draws nothing gets no animation frames either.
    await new Promise((resolve) => {
      const tick = () => {
        if (embers.length) {
          const now = emberLook()
          if (now !== look) drew = true
          look = now
        }
        if (drew) frames++
        drew = false
        end = performance.now()
        if (end - start < ms) requestAnimationFrame(tick)
        else resolve()
      }
      requestAnimationFrame(tick)
      setTimeout(resolve, ms + 500)
    })
    Object.assign(context, originals)
    return (1000 * frames) / Math.max(ms, end - start)
  }, FRAMES_MS)
}

const desktop = await startDesktop({
  settings: { autoHideWindow: false },
  env: { QTWEBENGINE_CHROMIUM_FLAGS: process.env.BENCH_ENGINE_FLAGS ?? '' },
})
try {
  const { list, program } = desktop
  await listStarted(list)
  const settings = await openSettingsWindow(desktop)
  // The list window starts hidden.
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  await waitFor('the list window shown', () => invokeIn(list, 'plugin:window|is_visible', { label: 'list' }))
  const root = program.child.pid
  const select = (effect) =>
    list.evaluate(
      (effect) => window.__vellumine.emit('update-animation-effect', { isEnable: true, duration: 350, backgroundAnimationEffect: effect }),
      effect,
    )

  const cpu = new Map(EFFECTS.map((effect) => [effect, []]))
  const fps = new Map(EFFECTS.map((effect) => [effect, { list: [], settings: [] }]))
  for (let run = 0; run < RUNS; run++) {
    for (const effect of EFFECTS) {
      await select(effect)
      await sleep(SETTLE_MS)
      cpu.get(effect).push(await cpuShare(root, WINDOW_MS))
      fps.get(effect).list.push(await framesPerSecond(list))
      fps.get(effect).settings.push(await framesPerSecond(settings))
    }
  }
  // A hidden window draws nothing.
  await select('star')
  await invokeIn(list, 'plugin:window|hide', { label: 'list' })
  await waitFor('the list window hidden', async () => (await invokeIn(list, 'plugin:window|is_visible', { label: 'list' })) === false)
  await sleep(SETTLE_MS)
  const hiddenFps = await framesPerSecond(list)

  const none = percentile(cpu.get('none'), 0.5)
  for (const effect of EFFECTS) {
    const key = effect.replace(/-/g, '_')
    const share = percentile(cpu.get(effect), 0.5)
    printFigure(`${key}_cpu_pct`, share, '%')
    if (effect !== 'none') {
      printFigure(`${key}_above_none_cpu_pct`, share - none, '%')
      printFigure(`${key}_list_fps`, percentile(fps.get(effect).list, 0.5), 'fps')
      printFigure(`${key}_settings_fps`, percentile(fps.get(effect).settings, 0.5), 'fps')
    }
  }
  printFigure('star_hidden_list_fps', hiddenFps, 'fps')
} finally {
  await desktop.stop()
}
