import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import BackgroundAnimation from '@/components/BackgroundAnimation.vue'
import { STEP_MS, stepsSince } from '@/components/background/canvasEffect'
import { EFFECT_PACES } from '@/components/background/effectPaces'
import { setBackgroundRandom } from '@/components/background/randomSource'
import { DARK_THEME, LIGHT_THEME } from '@/services/theme'
import { animationSettings, themeColors } from '@/services/theme/themeRuntime'
import { setTransport } from '@/host/transport'
import { WINDOW_COVERED } from '@/host/window'
import { installFakeCanvas, seededRandom, type Gradient } from '../support/fakeCanvas'
import { FakeTransport } from '../support/fakeTransport'

let canvas: ReturnType<typeof installFakeCanvas>
let view: VueWrapper | undefined

const LAYERS: [string, string, string | null, number][] = [
  ['star', 'star-field', 'star-canvas', EFFECT_PACES.star.scale],
  ['starry-sky', 'star-field', 'star-canvas', EFFECT_PACES.starrySky.scale],
  ['orb', 'orb-background', 'orb-canvas', EFFECT_PACES.orb.scale],
  ['aurora', 'aurora-background', 'aurora-canvas', EFFECT_PACES.aurora.scale],
  ['ember', 'ember-background', null, 1],
]

async function show(enabled: boolean, effect: string) {
  animationSettings.enabled = enabled
  animationSettings.backgroundAnimationEffect = effect
  view ??= mount(BackgroundAnimation, { attachTo: document.body })
  await nextTick()
}

const layers = () => document.querySelectorAll('.background-layer')
const lastContext = () => canvas.contexts[canvas.contexts.length - 1]

// The host of every effect in this file: it tells the window when another covers it.
const host = new FakeTransport('list')
afterAll(() => setTransport(undefined))

beforeAll(() => {
  setTransport(host)
  // Vue's first mount sets a timer of its own (for its devtools): made here, off the test's clock,
  // so that the frames asked for are all the clock holds.
  mount({ render: () => null }).unmount()
})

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
  vi.useRealTimers()
})

describe('which effect shows', () => {
  test.each(LAYERS)('%s: exactly one layer, its canvas the window at the effect\'s scale', async (effect, layerClass, canvasClass, scale) => {
    await show(true, effect)
    expect(layers()).toHaveLength(1)
    expect(layers()[0].classList.contains(layerClass)).toBe(true)
    const canvases = document.querySelectorAll('canvas')
    if (canvasClass) {
      expect(canvases).toHaveLength(1)
      expect(canvases[0].classList.contains(canvasClass)).toBe(true)
      expect([canvases[0].width, canvases[0].height]).toEqual([Math.round(1000 * scale), Math.round(700 * scale)])
      // Drawn in CSS pixels of the window whatever the canvas size.
      expect(lastContext().named('setTransform')[0].args).toEqual([scale, 0, 0, scale, 0, 0])
      expect(canvas.frames.pending()).toBe(1)
    } else {
      expect(canvases).toHaveLength(0)
      expect(document.querySelectorAll('.ember')).toHaveLength(50)
      expect(canvas.frames.pending()).toBe(1)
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

describe('pace', () => {
  test.each([
    ['the first frame', undefined, 0, 1],
    ['one 60 Hz frame later', 1000, 1000 + STEP_MS, 1],
    ['a tenth of a second later', 1000, 1100, 6],
    ['sooner than a step', 1000, 1005, 1],
    ['after a long pause the motion takes up again', 1000, 61000, 12],
  ])('%s: %s', (_, last, now, steps) => {
    expect(stepsSince(last, now)).toBe(steps)
  })

  test.each([
    ['star', EFFECT_PACES.star.framesPerSecond],
    ['starry-sky', EFFECT_PACES.starrySky.framesPerSecond],
    ['orb', EFFECT_PACES.orb.framesPerSecond],
    ['aurora', EFFECT_PACES.aurora.framesPerSecond],
  ])('%s draws %d frames a second', async (effect, framesPerSecond) => {
    await show(true, effect)
    const ctx = lastContext()
    const start = performance.now()
    const before = ctx.named('clearRect').length
    canvas.frames.run(framesPerSecond)
    expect(ctx.named('clearRect').length - before).toBe(framesPerSecond)
    expect(Math.abs(performance.now() - start - 1000)).toBeLessThan(1000 / framesPerSecond)
    expect(framesPerSecond).toBeLessThanOrEqual(15)
  })

  test.each(['star', 'ember'])('%s: a window another covers draws nothing until it is uncovered', async (effect) => {
    await show(true, effect)
    const cover = (covered: boolean) => host.deliver({ event: WINDOW_COVERED, windowLabel: 'list', payload: { covered } })
    const ctx = effect === 'ember' ? undefined : lastContext()
    const drawn = () => (ctx ? String(ctx.named('clearRect').length) : document.querySelector<HTMLElement>('.ember:last-child')!.style.transform)
    const { framesPerSecond } = EFFECT_PACES[effect as 'star' | 'ember']
    // Past the longest ember delay, so that every ember moves.
    canvas.frames.run(framesPerSecond * 6)
    cover(true)
    const before = drawn()
    canvas.frames.run(framesPerSecond * 2)
    expect(drawn()).toBe(before)
    cover(false)
    canvas.frames.run()
    expect(drawn()).not.toBe(before)
  })

  test('the embers move a few times a second and stop with their layer', async () => {
    await show(true, 'ember')
    const first = document.querySelector<HTMLElement>('.ember')!
    const looks = new Set<string>()
    canvas.frames.run(EFFECT_PACES.ember.framesPerSecond * 6)
    for (let i = 0; i < EFFECT_PACES.ember.framesPerSecond * 6; i++) {
      canvas.frames.run()
      looks.add(first.style.transform)
    }
    // Past its delay (at most 5 s) the first ember takes a new place at every frame.
    expect(looks.size).toBeGreaterThan(EFFECT_PACES.ember.framesPerSecond * 5)
    expect(EFFECT_PACES.ember.framesPerSecond).toBeLessThanOrEqual(15)
    animationSettings.enabled = false
    await nextTick()
    expect(canvas.frames.pending()).toBe(0)
  })

  test('the aurora takes every step since its last frame: its time runs as at 60 frames a second', async () => {
    await show(true, 'aurora')
    const start = performance.now()
    canvas.frames.run(EFFECT_PACES.aurora.framesPerSecond)
    const elapsed = performance.now() - start
    // The steps taken so far, read back from the last band's first wave point.
    const drawnY = lastContext().named('lineTo').at(-3)!.args[1] as number
    const yAt = (t: number) => 0.69 * 700 + 100 * Math.sin(4000 * 0.0015 + 0.25 * t) + 50 * Math.sin(4000 * 0.003 + 0.35 * t) + 70 * Math.sin(4000 * 0.0008 + 0.2 * t)
    const steps = Array.from({ length: 200 }, (_, k) => k).find((k) => Math.abs(yAt(0.008 * k) - drawnY) < 1e-6)!
    // One step at mount, then one for each 60th of a second, each frame rounding to whole steps.
    expect(Math.abs(steps - (1 + elapsed / STEP_MS))).toBeLessThanOrEqual(EFFECT_PACES.aurora.framesPerSecond / 2)
    expect(elapsed).toBeGreaterThan(900)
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
