import type { ThemeColors } from '@/services/theme/themeTypes'
import { fillCircle, radialGradient } from './canvasShapes'
import { rgba, tripletOr } from './effectColors'
import type { RandomSource } from './randomSource'
import { makeStar, shownAlpha, twinkle, type Star, type StarRanges } from './stars'

// Twinkling stars in three layers, the larger ones with a cross-shaped glow.

const LAYER_RANGES = { baseAlpha: [0.3, 0.9], twinkleSpeed: [0.01, 0.03] } as const

/** Layers from far to near: how many stars and their size range. */
export const STAR_LAYERS: readonly { count: number; ranges: StarRanges }[] = [
  { count: 80, ranges: { ...LAYER_RANGES, size: [0.5, 1.5] } },
  { count: 50, ranges: { ...LAYER_RANGES, size: [1, 2.5] } },
  { count: 30, ranges: { ...LAYER_RANGES, size: [1.5, 3.5] } },
]

const TWINKLE = 0.15

export function starFieldPalette(colors: ThemeColors): string[] {
  const { primary, text, secondary } = colors.universal ?? {}
  return [
    tripletOr(primary, '255, 255, 255'),
    tripletOr(text, '200, 220, 255'),
    tripletOr(secondary, '255, 240, 200'),
    '255, 255, 255',
  ]
}

/** The stars of every layer, layer 0 first. */
export function buildStarField(random: RandomSource, width: number, height: number, palette: readonly string[]): Star[] {
  return STAR_LAYERS.flatMap(({ count, ranges }) =>
    Array.from({ length: count }, () => makeStar(random, width, height, ranges, palette)),
  )
}

function drawCrossGlow(ctx: CanvasRenderingContext2D, { x, y, size: s, color: c }: Star, t: number): void {
  const arm = 2.2 * s
  ctx.fillStyle = radialGradient(ctx, x, y, arm, [
    [0, rgba(c, t)],
    [0.2, rgba(c, 0.6 * t)],
    [0.5, rgba(c, 0.2 * t)],
    [1, rgba(c, 0)],
  ])
  ctx.fillRect(x - arm, y - 0.3 * s, 2 * arm, 0.6 * s)
  ctx.fillRect(x - 0.3 * s, y - arm, 0.6 * s, 2 * arm)
}

function drawStar(ctx: CanvasRenderingContext2D, star: Star, alpha: number): void {
  const { x, y, size: s, color: c } = star
  ctx.save()
  ctx.globalAlpha = alpha
  if (s > 2) drawCrossGlow(ctx, star, star.alpha * 0.5)

  const halo = radialGradient(ctx, x, y, 2 * s, [
    [0, rgba(c, 1)],
    [0.4, rgba(c, 0.6)],
    [0.7, rgba(c, 0.2)],
    [1, rgba(c, 0)],
  ])
  fillCircle(ctx, x, y, 2 * s, halo)
  fillCircle(ctx, x, y, 0.6 * s, rgba(c, 1))
  ctx.restore()
}

/** One step: every star twinkles. */
export function stepStarField(stars: readonly Star[]): void {
  for (const star of stars) twinkle(star, TWINKLE)
}

/** Every star as it shines now, on the cleared canvas. */
export function drawStarField(ctx: CanvasRenderingContext2D, stars: readonly Star[]): void {
  for (const star of stars) drawStar(ctx, star, shownAlpha(star))
}
