import { onMounted, onUnmounted, watch, type Ref } from 'vue'
import { themeColors } from '@/services/theme/themeRuntime'
import type { ThemeColors } from '@/services/theme/themeTypes'

// The life of a canvas effect: sized to the window in CSS pixels, one frame per animation frame
// until it is unmounted, rebuilt or resized as the effect says, recoloured on theme changes.

export interface CanvasScene {
  /** One frame on the cleared canvas. */
  draw(ctx: CanvasRenderingContext2D, width: number, height: number): void
  resize(width: number, height: number): void
  /** The applied theme changed; nothing moves. */
  recolor?(colors: ThemeColors): void
}

export function useCanvasEffect(canvas: Ref<HTMLCanvasElement | null>, createScene: (width: number, height: number) => CanvasScene): void {
  let ctx: CanvasRenderingContext2D | null = null
  let scene: CanvasScene | undefined
  let pendingFrame: number | undefined

  function fitToWindow(element: HTMLCanvasElement): void {
    element.width = window.innerWidth
    element.height = window.innerHeight
  }

  function frame(): void {
    pendingFrame = undefined
    const element = canvas.value
    if (!element || !ctx || !scene) return
    ctx.clearRect(0, 0, element.width, element.height)
    scene.draw(ctx, element.width, element.height)
    pendingFrame = requestAnimationFrame(frame)
  }

  function onResize(): void {
    const element = canvas.value
    if (!element || !scene) return
    fitToWindow(element)
    scene.resize(element.width, element.height)
  }

  onMounted(() => {
    const element = canvas.value
    ctx = element?.getContext('2d') ?? null
    if (!element || !ctx) return
    fitToWindow(element)
    scene = createScene(element.width, element.height)
    frame()
    window.addEventListener('resize', onResize)
  })

  onUnmounted(() => {
    if (pendingFrame !== undefined) cancelAnimationFrame(pendingFrame)
    pendingFrame = undefined
    ctx = null
    scene = undefined
    window.removeEventListener('resize', onResize)
  })

  watch(themeColors, (colors) => scene?.recolor?.(colors))
}
