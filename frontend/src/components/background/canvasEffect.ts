import { onMounted, onUnmounted, watch, type Ref } from 'vue'
import { themeColors } from '@/services/theme/themeRuntime'
import type { ThemeColors } from '@/services/theme/themeTypes'
import { usePacedFrames } from './pacedFrames'

// The life of a canvas effect: sized to the window, drawn a few times a second (see pacedFrames)
// until it is unmounted, rebuilt or resized as the effect says, recoloured on theme changes.
// Effects soft enough for it draw into a smaller canvas that the page scales up. The objects still
// move by the step of a 60 Hz frame: a drawn frame first takes every step since the last.

/** The time one step of an effect's motion stands for. */
export const STEP_MS = 1000 / 60
/** After a long pause (a hidden window) the motion takes up again instead of racing ahead. */
const MOST_STEPS_AT_ONCE = 12

export interface CanvasScene {
  /** One step of the motion, in CSS pixels of the window. */
  step(width: number, height: number): void
  /** The objects where they are now, on the cleared canvas, in CSS pixels of the window. */
  draw(ctx: CanvasRenderingContext2D, width: number, height: number): void
  resize(width: number, height: number): void
  /** The applied theme changed; nothing moves. */
  recolor?(colors: ThemeColors): void
}

export interface CanvasPace {
  /** Frames drawn a second. */
  framesPerSecond: number
  /** Canvas pixels per CSS pixel; under 1 for effects soft enough to be scaled up. */
  scale: number
}

/** Steps due at NOW after a frame at LAST: at least one, at most MOST_STEPS_AT_ONCE. */
export function stepsSince(last: number | undefined, now: number): number {
  if (last === undefined) return 1
  return Math.min(MOST_STEPS_AT_ONCE, Math.max(1, Math.round((now - last) / STEP_MS)))
}

export function useCanvasEffect(
  canvas: Ref<HTMLCanvasElement | null>,
  pace: CanvasPace,
  createScene: (width: number, height: number) => CanvasScene,
): void {
  let ctx: CanvasRenderingContext2D | null = null
  let scene: CanvasScene | undefined
  let lastFrame: number | undefined
  let width = 0
  let height = 0

  function fitToWindow(element: HTMLCanvasElement): void {
    width = window.innerWidth
    height = window.innerHeight
    element.width = Math.max(1, Math.round(width * pace.scale))
    element.height = Math.max(1, Math.round(height * pace.scale))
  }

  function onResize(): void {
    const element = canvas.value
    if (!element || !scene) return
    fitToWindow(element)
    scene.resize(width, height)
  }

  // Registered first, so the scene exists by the first frame.
  onMounted(() => {
    const element = canvas.value
    ctx = element?.getContext('2d') ?? null
    if (!element || !ctx) return
    fitToWindow(element)
    scene = createScene(width, height)
    window.addEventListener('resize', onResize)
  })

  usePacedFrames(pace.framesPerSecond, (now) => {
    // The loop ends by itself once the canvas or its context is gone.
    if (!canvas.value || !ctx || !scene) return false
    for (let steps = stepsSince(lastFrame, now); steps > 0; steps--) scene.step(width, height)
    lastFrame = now
    // Setting the canvas size resets the context, so the scale is set for every frame.
    ctx.setTransform(pace.scale, 0, 0, pace.scale, 0, 0)
    ctx.clearRect(0, 0, width, height)
    scene.draw(ctx, width, height)
  })

  onUnmounted(() => {
    ctx = null
    scene = undefined
    window.removeEventListener('resize', onResize)
  })

  watch(themeColors, (colors) => scene?.recolor?.(colors))
}
