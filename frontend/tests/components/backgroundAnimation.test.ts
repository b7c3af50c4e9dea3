import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import BackgroundAnimation from '@/components/BackgroundAnimation.vue'
import { setBackgroundRandom } from '@/components/background/randomSource'
import { DARK_THEME, LIGHT_THEME } from '@/services/theme'
import { animationSettings, themeColors } from '@/services/theme/themeRuntime'
import { installFakeCanvas, seededRandom, type Gradient } from '../support/fakeCanvas'

let canvas: ReturnType<typeof installFakeCanvas>
let view: VueWrapper | undefined

const LAYERS: [string, string, string | null][] = [
  ['star', 'star-field', 'star-canvas'],
  ['starry-sky', 'star-field', 'star-canvas'],
  ['orb', 'orb-background', 'orb-canvas'],
  ['aurora', 'aurora-background', 'aurora-canvas'],
  ['ember', 'ember-background', null],
]

async function show(enabled: boolean, effect: string) {
  animationSettings.enabled = enabled
  animationSettings.backgroundAnimationEffect = effect
  view ??= mount(BackgroundAnimation, { attachTo: document.body })
  await nextTick()
}

const layers = () => document.querySelectorAll('.background-layer')
const lastContext = () => canvas.contexts[canvas.contexts.length - 1]

beforeEach(() => {
  canvas = installFakeCanvas()
  setBackgroundRandom(seededRandom(5))
  themeColors.value = LIGHT_THEME.colors
  Object.assign(window, { innerWidth: 1000, innerHeight: 700 })
})

afterEach(() => {
  view?.unmount()
  view = undefined
  setBackgroundRandom()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('which effect shows', () => {
  test.each(LAYERS)('%s: exactly one layer, its canvas sized to the window in CSS pixels', async (effect, layerClass, canvasClass) => {
    await show(true, effect)
    expect(layers()).toHaveLength(1)
    expect(layers()[0].classList.contains(layerClass)).toBe(true)
    const canvases = document.querySelectorAll('canvas')
    if (canvasClass) {
      expect(canvases).toHaveLength(1)
      expect(canvases[0].classList.contains(canvasClass)).toBe(true)
      expect([canvases[0].width, canvases[0].height]).toEqual([1000, 700])
      expect(canvas.frames.pending()).toBe(1)
    } else {
      expect(canvases).toHaveLength(0)
      expect(document.querySelectorAll('.ember')).toHaveLength(50)
      expect(canvas.frames.pending()).toBe(0)
    }
  })

  test.each([
    ['animations off', false, 'starry-sky'],
    ['"none"', true, 'none'],
    ['an unknown id', true, 'sparkles'],
    ['a name every object has', true, 'constructor'],
  ])('%s: nothing is drawn and no frame loop runs', async (_, enabled, effect) => {
    await show(enabled, effect)
    expect(layers()).toHaveLength(0)
    expect(canvas.contexts).toHaveLength(0)
    expect(canvas.frames.pending()).toBe(0)
  })

  test('switching animations on starts the loop; orb then aurora leaves one canvas, the aurora from t = 0', async () => {
    await show(false, 'orb')
    expect(canvas.frames.pending()).toBe(0)
    animationSettings.enabled = true
    await nextTick()
    expect(document.querySelectorAll('.orb-canvas')).toHaveLength(1)
    canvas.frames.run(3)

    animationSettings.backgroundAnimationEffect = 'aurora'
    await nextTick()
    expect(document.querySelectorAll('canvas')).toHaveLength(1)
    expect(document.querySelectorAll('.aurora-canvas')).toHaveLength(1)
    // Only the aurora's loop is left: the orb's frame was cancelled.
    expect(canvas.frames.pending()).toBe(1)
    const orbContext = canvas.contexts[0]
    const orbCalls = orbContext.calls.length
    canvas.frames.run(2)
    expect(orbContext.calls.length).toBe(orbCalls)

    // The first aurora frame was drawn at t = 0.008: its first wave point, band 0, x = 0.
    const t = 0.008
    const y0 = 0.25 * 700 + 100 * Math.sin(0.25 * t) + 50 * Math.sin(0.35 * t) + 70 * Math.sin(0.2 * t)
    const firstLine = lastContext().calls.find((c) => c.name === 'lineTo')!
    expect(firstLine.args[0]).toBe(0)
    expect(firstLine.args[1]).toBeCloseTo(y0, 9)
  })

  test('unmounting stops the loop and forgets the resize listener', async () => {
    const removed = vi.spyOn(window, 'removeEventListener')
    await show(true, 'star')
    view!.unmount()
    view = undefined
    expect(canvas.frames.pending()).toBe(0)
    expect(removed.mock.calls.some(([name]) => name === 'resize')).toBe(true)
  })
})

describe('resize and theme changes', () => {
  const starCentres = (calls: { name: string; args: unknown[] }[]) =>
    calls.filter((c) => c.name === 'arc').map((c) => c.args.slice(0, 2))
  // Draw calls of the next frame alone.
  function nextFrame() {
    const ctx = lastContext()
    const from = ctx.calls.length
    canvas.frames.run()
    return ctx.calls.slice(from)
  }

  test.each([
    ['star', 1000, 700, 160 * 2, 500, 400, 160 * 2],
    ['starry-sky', 1000, 700, 175 * 2, 500, 400, 50 * 2],
  ])('%s fills the new area after a resize', async (effect, _w, _h, arcsBefore, width, height, arcsAfter) => {
    await show(true, effect)
    expect(starCentres(nextFrame())).toHaveLength(arcsBefore)
    Object.assign(window, { innerWidth: width, innerHeight: height })
    window.dispatchEvent(new Event('resize'))
    const canvasElement = document.querySelector('canvas')!
    expect([canvasElement.width, canvasElement.height]).toEqual([width, height])
    const centres = starCentres(nextFrame()) as number[][]
    expect(centres).toHaveLength(arcsAfter)
    expect(centres.every(([x, y]) => x < width && y < height)).toBe(true)
  })

  test('a theme change recolours the stars where they stand', async () => {
    await show(true, 'star')
    const before = nextFrame()
    themeColors.value = { ...DARK_THEME.colors, universal: { ...DARK_THEME.colors.universal, primary: '#010203', text: '#040506', secondary: '#070809' } }
    await nextTick()
    const after = nextFrame()
    expect(starCentres(after)).toEqual(starCentres(before))
    const coreColours = new Set(after.filter((c) => c.name === 'fill' && typeof c.state.fillStyle === 'string').map((c) => c.state.fillStyle))
    expect([...coreColours].every((colour) => ['rgba(1, 2, 3, 1)', 'rgba(4, 5, 6, 1)', 'rgba(7, 8, 9, 1)', 'rgba(255, 255, 255, 1)'].includes(colour as string))).toBe(true)
  })

  test('a theme change gives orb i the new palette entry i and moves none', async () => {
    await show(true, 'orb')
    nextFrame()
    themeColors.value = { ...DARK_THEME.colors, universal: { ...DARK_THEME.colors.universal, primary: '#0a0b0c' } }
    await nextTick()
    const fills = nextFrame().filter((c) => c.name === 'fill').map((c) => c.state.fillStyle as Gradient)
    expect(fills.map((g) => g.stops[0][1])).toEqual([
      'rgba(10, 11, 12, 0.40)',
      expect.stringMatching(/0\.35\)$/),
      expect.stringMatching(/0\.30\)$/),
      'rgba(10, 11, 12, 0.25)',
    ])
    expect(fills[0].stops.map(([at, colour]) => [at, colour])).toEqual([
      [0, 'rgba(10, 11, 12, 0.40)'],
      [0.4, 'rgba(10, 11, 12, 0.15)'],
      [0.7, 'rgba(10, 11, 12, 0.05)'],
      [1, 'rgba(10, 11, 12, 0)'],
    ])
  })

  test('a theme change recolours the embers at once, leaving their places', async () => {
    await show(true, 'ember')
    const places = () => [...document.querySelectorAll<HTMLElement>('.ember')].map((e) => [e.style.left, e.style.width])
    const before = places()
    themeColors.value = { ...DARK_THEME.colors, universal: { ...DARK_THEME.colors.universal, primary: '#ff0000' } }
    await nextTick()
    expect(places()).toEqual(before)
    expect(document.querySelector<HTMLElement>('.ember-background')!.style.getPropertyValue('--ember-gradient')).toContain('rgba(255, 0, 0, 0.8) 0%')
  })
})
