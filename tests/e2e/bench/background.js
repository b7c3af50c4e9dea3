// Frame times of each background effect in a 1000 x 700 window, software rendering: the
// time between animation frames while the effect runs, "none" as the page's own baseline.
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'
import { percentile, printFigure } from './stats.js'

const FRAMES = Number(process.env.BENCH_FRAMES ?? 300)
const WARM_UP_MS = Number(process.env.BENCH_WARM_UP_MS ?? 1000)
const EFFECTS = ['none', 'star', 'starry-sky', 'orb', 'aurora', 'ember']

const desktop = await startDesktop()
try {
  // The list window stays narrower than 1000 px; the about page in a window of the bench's size.
  await desktop.list.waitForSelector('#app [data-page="list"]', { timeout: 60000 })
  const options = { label: 'backgroundBench', url: '/about', title: 'bench', width: 1000, height: 700, center: true, decorations: false, visible: true, focus: true, resizable: true }
  await invokeIn(desktop.list, 'plugin:webview|create_webview_window', { options })
  const page = await desktop.program.page('/about', 30000)
  await page.waitForFunction(() => window.innerWidth === 1000 && window.innerHeight === 700 && !!window.__vellumine, { polling: 100, timeout: 30000 })

  for (const effect of EFFECTS) {
    const intervals = await page.evaluate(
      async (effect, frames, warmUpMs) => {
        await window.__vellumine.emit('update-animation-effect', { isEnable: true, duration: 350, backgroundAnimationEffect: effect })
        await new Promise((resolve) => setTimeout(resolve, warmUpMs))
        return new Promise((resolve) => {
          const samples = []
          let last
          const tick = (now) => {
            if (last !== undefined) samples.push(now - last)
            last = now
            if (samples.length < frames) requestAnimationFrame(tick)
            else resolve(samples)
          }
          requestAnimationFrame(tick)
        })
      },
      effect,
      FRAMES,
      WARM_UP_MS,
    )
    const key = effect.replace(/-/g, '_')
    printFigure(`${key}_frame_ms_p50`, percentile(intervals, 0.5), 'ms')
    printFigure(`${key}_frame_ms_p95`, percentile(intervals, 0.95), 'ms')
  }
} finally {
  await desktop.stop()
}
