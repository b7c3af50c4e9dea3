import { describe, expect, test } from 'vitest'
import { auroraColors, drawAurora, stepAurora } from '@/components/background/aurora'
import { buildEmbers, emberBackground, emberLook, type Ember } from '@/components/background/embers'
import { buildOrbs, orbPalette, updateOrb, type Orb } from '@/components/background/orbs'
import { buildStarField, starFieldPalette } from '@/components/background/starField'
import {
  buildSkyStars,
  drawStarrySky,
  spawnShootingStar,
  starrySkyPalette,
  stepStarrySky,
  updateShootingStar,
  type ShootingStar,
} from '@/components/background/starrySky'
import { DARK_THEME, LIGHT_THEME, type ThemeColors } from '@/services/theme'
import { ALMOST_ONE, RecordingContext, seededRandom, sequence, type Gradient } from '../support/fakeCanvas'

const W = 1000
const H = 700
const lowest = () => 0
const highest = () => ALMOST_ONE

function withUniversal(universal: Partial<ThemeColors['universal']>): ThemeColors {
  return { ...LIGHT_THEME.colors, universal: { ...LIGHT_THEME.colors.universal, ...universal } }
}

function inRange(values: number[], min: number, max: number): boolean {
  return values.every((v) => v >= min && v < max)
}

describe('the star field', () => {
  const palette = ['1, 1, 1', '2, 2, 2', '3, 3, 3', '4, 4, 4']

  test('160 stars in three layers; every draw inside its range', () => {
    const stars = buildStarField(seededRandom(7), W, H, palette)
    expect(stars).toHaveLength(160)
    const layers = [stars.slice(0, 80), stars.slice(80, 130), stars.slice(130)]
    const sizeRanges = [[0.5, 1.5], [1, 2.5], [1.5, 3.5]]
    layers.forEach((layer, i) => expect(inRange(layer.map((s) => s.size), sizeRanges[i][0], sizeRanges[i][1])).toBe(true))
    expect(inRange(stars.map((s) => s.x), 0, W) && inRange(stars.map((s) => s.y), 0, H)).toBe(true)
    expect(inRange(stars.map((s) => s.baseAlpha), 0.3, 0.9)).toBe(true)
    expect(inRange(stars.map((s) => s.twinkleSpeed), 0.01, 0.03)).toBe(true)
    expect(inRange(stars.map((s) => s.twinklePhase), 0, 2 * Math.PI)).toBe(true)
    expect(new Set(stars.map((s) => s.color))).toEqual(new Set(palette))
    expect(stars.every((s) => s.alpha === 0)).toBe(true)
  })

  // The ends of each range, so a narrower or shifted range shows.
  test.each([
    ['lowest draws', lowest, [0.5, 1, 1.5], 0.3, 0.01, '1, 1, 1'],
    ['highest draws', highest, [1.5, 2.5, 3.5], 0.9, 0.03, '4, 4, 4'],
  ])('%s reach the ends of the ranges', (_, random, sizes, baseAlpha, twinkleSpeed, colour) => {
    const stars = buildStarField(random, W, H, palette)
    expect([stars[0].size, stars[80].size, stars[130].size].map((v) => +v.toFixed(6))).toEqual(sizes)
    expect(+stars[0].baseAlpha.toFixed(6)).toBe(baseAlpha)
    expect(+stars[0].twinkleSpeed.toFixed(6)).toBe(twinkleSpeed)
    expect(stars[0].color).toBe(colour)
  })
})

describe('the starry sky', () => {
  test.each([
    [350, 550, 48],
    [1000, 700, 175],
    [63, 63, 0],
  ])('%d × %d holds %d stars', (width, height, count) => {
    const stars = buildSkyStars(seededRandom(1), width, height, ['9, 9, 9'])
    expect(stars).toHaveLength(count)
    expect(inRange(stars.map((s) => s.size), 0.5, 2.5)).toBe(true)
    expect(inRange(stars.map((s) => s.baseAlpha), 0.2, 0.8)).toBe(true)
    expect(inRange(stars.map((s) => s.twinkleSpeed), 0.005, 0.025)).toBe(true)
  })

  // Draws in order: angle, speed, side, x, y, length, width.
  test.each<[string, () => number, Partial<ShootingStar>]>([
    ['lowest draws: from above, at the left end', lowest, { angle: Math.PI / 4 - 0.1, speed: 2, x: -0.15 * W, y: -50, length: 80, width: 1 }],
    ['highest draws: from the right, low down', highest, { angle: Math.PI / 4 + 0.1, speed: 4, x: W + 150, y: 0.6 * H, length: 230, width: 3 }],
    ['above, at the right end and the top', sequence(0.5, 0.5, 0.2, ALMOST_ONE, ALMOST_ONE, 0.5, 0.5), { angle: Math.PI / 4, speed: 3, x: 1.15 * W, y: -150, length: 155, width: 2 }],
    ['from the right, at its near end and the top', sequence(0.5, 0.5, 0.7, 0, 0, 0, 0), { x: W + 50, y: 0 }],
  ])('a shooting star, %s', (_, random, expected) => {
    const star = spawnShootingStar(random, W, H)
    for (const [key, value] of Object.entries(expected)) expect(star[key as keyof ShootingStar]).toBeCloseTo(value as number, 6)
    expect(star.opacity).toBe(1)
    expect(star.dead).toBe(false)
    // Left and down, along its angle.
    expect(star.vx).toBeCloseTo(-Math.cos(star.angle) * star.speed, 12)
    expect(star.vy).toBeCloseTo(Math.sin(star.angle) * star.speed, 12)
    expect(star.vx).toBeLessThan(0)
    expect(star.vy).toBeGreaterThan(0)
  })

  const flying = (fields: Partial<ShootingStar>): ShootingStar => ({
    x: 500, y: 350, length: 100, speed: 2, angle: Math.PI / 4, opacity: 1, dead: false, width: 1, vx: 0, vy: 0, ...fields,
  })

  test.each<[string, Partial<ShootingStar>, boolean]>([
    ['inside, bright', {}, false],
    ['fading out on this step', { opacity: 0.002 }, true],
    ['fading to exactly 0', { opacity: 0.004, speed: 2 }, true],
    ['just faint enough to live', { opacity: 0.0041 }, false],
    ['half the larger side past the left edge', { x: -500 }, false],
    ['beyond it on the left', { x: -500.5 }, true],
    ['beyond it on the right', { x: W + 501 }, true],
    ['beyond it at the top', { y: -501 }, true],
    ['beyond it at the bottom', { y: H + 501 }, true],
  ])('%s: dead %s', (_, fields, dead) => {
    const star = flying(fields)
    const before = star.opacity
    updateShootingStar(star, W, H)
    expect(star.opacity).toBeCloseTo(before - (0.003 + star.speed * 0.0005), 12)
    expect(star.dead).toBe(dead)
  })

  test('a dead shooting star is neither drawn nor kept; a live one flies on', () => {
    const ctx = new RecordingContext()
    const sky = { stars: [], shootingStars: [flying({ opacity: 0.001 }), flying({ vx: -2, vy: 2 })] }
    // No new shooting star on this step.
    stepStarrySky(sky, W, H, () => 0.5)
    drawStarrySky(ctx as unknown as CanvasRenderingContext2D, sky, LIGHT_THEME.colors)
    expect(sky.shootingStars).toHaveLength(1)
    expect([sky.shootingStars[0].x, sky.shootingStars[0].y]).toEqual([498, 352])
    expect(ctx.named('stroke')).toHaveLength(1)
    expect(ctx.named('moveTo')[0].args).toEqual([498, 352])
  })
})

describe('the orbs', () => {
  const orb = (fields: Partial<Orb>): Orb => ({
    x: 500, y: 350, size: 600, color: 'rgba(1, 2, 3, 0.40)', vx: 0, vy: 0, phase: -0.01, ...fields,
  })

  // With phase -0.01 the drift adds nothing to x and 0.2 to y on this step.
  test.each<[string, Partial<Orb>, [number, number]]>([
    ['inside', {}, [500, 350.2]],
    ['more than its radius past the left edge', { x: -301 }, [W + 300, 350.2]],
    ['exactly its radius past the left edge', { x: -300 }, [-300, 350.2]],
    ['past the right edge', { x: W + 301 }, [-300, 350.2]],
    ['past the top edge', { y: -301 }, [500, H + 300]],
    ['past the bottom edge', { y: H + 300 }, [500, -300]],
  ])('%s', (_, fields, [x, y]) => {
    const o = orb(fields)
    updateOrb(o, W, H)
    expect(o.x).toBeCloseTo(x, 9)
    expect(o.y).toBeCloseTo(y, 9)
  })

  test('four orbs from their starting centres, velocities and phases in range', () => {
    const palette = orbPalette(DARK_THEME.colors)
    const orbs = buildOrbs(seededRandom(3), W, H, palette)
    expect(orbs.map((o) => [o.size, +o.x.toFixed(9), +o.y.toFixed(9)])).toEqual([
      [600, 200, 140],
      [700, 800, 210],
      [650, 300, 490],
      [550, 700, 560],
    ])
    expect(orbs.map((o) => o.color)).toEqual(palette)
    expect(inRange(orbs.flatMap((o) => [o.vx, o.vy]), -0.1, 0.1)).toBe(true)
    expect(inRange(orbs.map((o) => o.phase), 0, 2 * Math.PI)).toBe(true)
  })
})

describe('the aurora', () => {
  // The wave of the Part written out for one point: x, the band's offset o, the centre line c.
  const wave = (x: number, o: number, c: number, t: number) =>
    c + 100 * Math.sin((x + o) * 0.0015 + 0.25 * t) + 50 * Math.sin((x + o) * 0.003 + 0.35 * t) + 70 * Math.sin((x + o) * 0.0008 + 0.2 * t)

  test('each step adds 0.008 to t; three bands at 0.25, 0.47 and 0.69 of the height, filled down to the bottom corners', () => {
    const aurora = { t: 0 }
    const frame = () => {
      const ctx = new RecordingContext()
      stepAurora(aurora)
      drawAurora(ctx as unknown as CanvasRenderingContext2D, aurora, W, H, LIGHT_THEME.colors)
      return ctx
    }
    frame()
    const ctx = frame()
    const t = 0.016
    expect(aurora.t).toBeCloseTo(t, 12)

    const fills = ctx.named('fill')
    expect(fills.map((f) => (f.state.fillStyle as Gradient).args)).toEqual([0.25, 0.47, 0.69].map((c) => [0, H * c - 250, 0, H * c + 250]))
    // No filter a frame: the small canvas scaled up softens the bands.
    expect(fills.every((f) => f.state.filter === 'none' && f.state.globalCompositeOperation === 'lighter')).toBe(true)
    expect((fills[1].state.fillStyle as Gradient).stops.map(([at]) => at)).toEqual([0, 0.3, 0.5, 0.7, 1])
    expect((ctx as any).globalCompositeOperation).toBe('source-over')

    const names = ctx.calls.map((c) => c.name)
    const starts = names.flatMap((name, i) => (name === 'beginPath' ? [i] : []))
    const band = (i: number) => ctx.calls.slice(starts[i], names.indexOf('closePath', starts[i]) + 1)
    const first = band(0)
    expect(first.map((c) => c.name)).toEqual(['beginPath', 'moveTo', 'lineTo', ...Array(99).fill('quadraticCurveTo'), 'lineTo', 'lineTo', 'closePath'])
    expect(first[1].args).toEqual([0, H])
    expect(first[2].args[0]).toBe(0)
    expect(first[2].args[1]).toBeCloseTo(wave(0, 0, 0.25 * H, t), 9)
    const [cx, cy, ex, ey] = first[3].args as number[]
    expect([cx, cy]).toEqual([W / 100, expect.closeTo(wave(W / 100, 0, 0.25 * H, t), 9)])
    expect(ex).toBeCloseTo((W / 100 + (2 * W) / 100) / 2, 9)
    expect(ey).toBeCloseTo((wave(W / 100, 0, 0.25 * H, t) + wave((2 * W) / 100, 0, 0.25 * H, t)) / 2, 9)
    expect(first[102].args[0]).toBe(W)
    expect(first[103].args).toEqual([W, H])

    const second = band(1)
    expect(second[102].args[1]).toBeCloseTo(wave(W, 2000, 0.47 * H, t), 9)
  })
})

describe('the embers', () => {
  test.each([
    ['lowest', lowest, [0, 2, 5, 0]],
    ['highest', highest, [100, 6, 10, 5]],
  ])('50 embers; %s draws reach the ends of the ranges', (_, random, [left, size, duration, delay]) => {
    const embers = buildEmbers(random)
    expect(embers.map((e) => e.id)).toEqual([...Array(50).keys()])
    const e = embers[0]
    expect([e.left, e.size, e.duration, e.delay].map((v) => +v.toFixed(6))).toEqual([left, size, duration, delay])
  })

  test('a seeded source keeps every ember in range', () => {
    const embers = buildEmbers(seededRandom(11))
    expect(inRange(embers.map((e) => e.left), 0, 100)).toBe(true)
    expect(inRange(embers.map((e) => e.size), 2, 6)).toBe(true)
    expect(inRange(embers.map((e) => e.duration), 5, 10)).toBe(true)
    expect(inRange(embers.map((e) => e.delay), 0, 5)).toBe(true)
  })

  // An ember of 10 s after a delay of 2 s.
  const ember: Ember = { id: 0, left: 50, size: 4, duration: 10, delay: 2 }
  test.each<[string, number, string, string]>([
    ['waits unmoved before its delay', 1.9, '', ''],
    ['starts transparent at its base', 2, '0', 'translateY(0vh) translateX(0px) scale(1)'],
    ['fully opaque at 10 %', 3, '1', 'translateY(-10vh) translateX(4px) scale(1.04)'],
    ['between the keys at 30 %', 5, '0.95', 'translateY(-30vh) translateX(12px) scale(1.12)'],
    ['half way up at 50 %', 7, '0.9', 'translateY(-50vh) translateX(20px) scale(1.2)'],
    ['fading at 90 %', 11, '0.8', 'translateY(-98vh) translateX(-4px) scale(0.64)'],
    ['almost gone near the end', 11.9, '0.08', 'translateY(-108.8vh) translateX(-9.4px) scale(0.514)'],
    ['again from its base each round', 22, '0', 'translateY(0vh) translateX(0px) scale(1)'],
  ])('an ember %s', (_, seconds, opacity, transform) => {
    expect(emberLook(ember, seconds)).toEqual({ opacity, transform })
  })

  test('the gradient fades primary and the primary button colour to 0.8', () => {
    const colors = { ...withUniversal({ primary: '#ff0000' }), button: { ...LIGHT_THEME.colors.button, primary: { ...LIGHT_THEME.colors.button.primary, backgroundColor: 'rgb(0, 0, 255)' } } }
    expect(emberBackground(colors)).toBe('radial-gradient(circle, rgba(255, 0, 0, 0.8) 0%, rgba(0, 0, 255, 0.8) 50%, transparent 100%)')
  })
})

describe('theme colours with their fallbacks', () => {
  test.each([
    ['empty', ''],
    ['unreadable', 'not a colour'],
  ])('an %s primary gives each effect its own fallback', (_, primary) => {
    const colors = withUniversal({ primary })
    expect(starFieldPalette(colors)[0]).toBe('255, 255, 255')
    expect(starrySkyPalette(colors)[0]).toBe('255, 255, 255')
    expect(orbPalette(colors)[0]).toBe('rgba(100, 150, 255, 0.40)')
    expect(orbPalette(colors)[3]).toBe('rgba(100, 150, 255, 0.25)')
    expect(auroraColors(colors)[0]).toEqual([100, 255, 200])
  })

  test('theme colours enter as triplets, alpha dropped', () => {
    const colors = withUniversal({ primary: 'rgba(10, 20, 30, 0.5)', secondary: '#102030', textHint: 'rgb(7,8,9)' })
    expect(starFieldPalette(colors)).toEqual(['10, 20, 30', starFieldPalette(colors)[1], '16, 32, 48', '255, 255, 255'])
    expect(starrySkyPalette(colors)[2]).toBe('7, 8, 9')
    expect(orbPalette(colors)).toEqual(['rgba(10, 20, 30, 0.40)', 'rgba(16, 32, 48, 0.35)', 'rgba(7, 8, 9, 0.30)', 'rgba(10, 20, 30, 0.25)'])
    expect(auroraColors(colors)).toEqual([[10, 20, 30], [16, 32, 48], [7, 8, 9]])
  })
})
