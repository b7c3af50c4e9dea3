import { onMounted, onUnmounted } from 'vue'
import { windowCovered } from './windowCovered'

// Frames at a low, steady rate for the background effects. Without a GPU every frame a window
// shows costs a full redraw of it, so an effect draws only as often as its motion needs. The next
// frame waits on a timer and then on an animation frame: a hidden window gets no animation frames,
// so it draws nothing, and one that another window covers asks for none.

const HALF_DISPLAY_FRAME_MS = 8

/**
 * Calls FRAME with the frame's time once when mounted and then FRAMES_PER_SECOND times a second,
 * until unmounted or until FRAME answers false.
 */
export function usePacedFrames(framesPerSecond: number, frame: (now: number) => boolean | void): void {
  let pendingFrame: number | undefined
  let pendingTimer: ReturnType<typeof setTimeout> | undefined
  let running = false
  const frameMs = 1000 / framesPerSecond

  function run(now: number): void {
    pendingFrame = undefined
    if (!running || frame(now) === false) return
    // The animation frame comes half a display frame after the timer on average.
    later(Math.max(0, now + frameMs - performance.now() - HALF_DISPLAY_FRAME_MS))
  }

  function later(wait: number): void {
    pendingTimer = setTimeout(() => {
      pendingTimer = undefined
      // Nobody sees a window that another covers: it asks again later instead of drawing.
      if (windowCovered()) later(frameMs)
      else pendingFrame = requestAnimationFrame(run)
    }, wait)
  }

  onMounted(() => {
    running = true
    run(performance.now())
  })

  onUnmounted(() => {
    running = false
    if (pendingFrame !== undefined) cancelAnimationFrame(pendingFrame)
    if (pendingTimer !== undefined) clearTimeout(pendingTimer)
    pendingFrame = undefined
    pendingTimer = undefined
  })
}
