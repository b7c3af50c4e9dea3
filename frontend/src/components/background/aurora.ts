import type { ThemeColors } from '@/services/theme/themeTypes'
import { tripletOr } from './effectColors'

// Three glowing bands whose upper edges wave slowly; each band fills down to the bottom edge and
// its gradient shows it only within 250 px of its centre line. The bands are drawn into a small
// canvas that the page scales up, which softens their edges as a blur would, at no cost a frame.

export interface Aurora {
  /** Advances 0.008 a frame; a new aurora starts at 0. */
  t: number
}

export interface Point {
  x: number
  y: number
}

export const AURORA_STEP = 0.008
const POINTS = 100
const BAND_REACH = 250

/** Band i's base alpha, centre line as a part of the height, and offset along the wave. */
export const AURORA_BANDS: readonly { alpha: number; centre: number; offset: number }[] = [0, 1, 2].map((i) => ({
  alpha: [0.15, 0.12, 0.1][i],
  centre: 0.25 + 0.22 * i,
  offset: 2000 * i,
}))

/** The bands' colours as integer channels, read at every frame. */
export function auroraColors(colors: ThemeColors): number[][] {
  const { primary, secondary, textHint } = colors.universal ?? {}
  return [
    tripletOr(primary, '100, 255, 200'),
    tripletOr(secondary, '150, 200, 255'),
    tripletOr(textHint, '200, 150, 255'),
  ].map((triplet) => triplet.split(',').map((channel) => parseInt(channel, 10)))
}

/** The 101 points of band i's wave. */
export function wavePoints(band: number, width: number, height: number, t: number): Point[] {
  const { centre, offset } = AURORA_BANDS[band]
  const c = height * centre
  return Array.from({ length: POINTS + 1 }, (_, k) => {
    const x = (k * width) / POINTS
    const u = x + offset
    const y =
      c + 100 * Math.sin(u * 0.0015 + 0.25 * t) + 50 * Math.sin(u * 0.003 + 0.35 * t) + 70 * Math.sin(u * 0.0008 + 0.2 * t)
    return { x, y }
  })
}

function drawBand(ctx: CanvasRenderingContext2D, band: number, channels: number[], width: number, height: number, t: number): void {
  const { alpha: a, centre } = AURORA_BANDS[band]
  const c = height * centre
  const colour = (alpha: number) => `rgba(${channels[0]}, ${channels[1]}, ${channels[2]}, ${alpha})`
  const fill = ctx.createLinearGradient(0, c - BAND_REACH, 0, c + BAND_REACH)
  fill.addColorStop(0, colour(0))
  fill.addColorStop(0.3, colour(a))
  fill.addColorStop(0.5, colour(1.2 * a))
  fill.addColorStop(0.7, colour(a))
  fill.addColorStop(1, colour(0))

  const p = wavePoints(band, width, height, t)
  ctx.save()
  ctx.fillStyle = fill
  ctx.beginPath()
  ctx.moveTo(0, height)
  ctx.lineTo(p[0].x, p[0].y)
  for (let k = 1; k < POINTS; k++) {
    ctx.quadraticCurveTo(p[k].x, p[k].y, (p[k].x + p[k + 1].x) / 2, (p[k].y + p[k + 1].y) / 2)
  }
  ctx.lineTo(p[POINTS].x, p[POINTS].y)
  ctx.lineTo(width, height)
  ctx.closePath()
  ctx.fill()
  ctx.restore()
}

/** One step: time moves on. */
export function stepAurora(aurora: Aurora): void {
  aurora.t += AURORA_STEP
}

/** The three bands at the aurora's time, on the cleared canvas, in the theme's colours of now. */
export function drawAurora(ctx: CanvasRenderingContext2D, aurora: Aurora, width: number, height: number, colors: ThemeColors): void {
  const channels = auroraColors(colors)
  ctx.globalCompositeOperation = 'lighter'
  for (let band = 0; band < AURORA_BANDS.length; band++) drawBand(ctx, band, channels[band], width, height, aurora.t)
  ctx.globalCompositeOperation = 'source-over'
}
