import type { ThemeColors } from '@/services/theme/themeTypes'
import { fillCircle, radialGradient } from './canvasShapes'
import { tripletOr } from './effectColors'
import { randomIn, type RandomSource } from './randomSource'

// Four large soft orbs drifting slowly, blended with "screen"; an orb that leaves by more than its
// radius comes back from the opposite side.

export interface Orb {
  x: number
  y: number
  /** Diameter in px. */
  size: number
  /** An rgba() text. */
  color: string
  vx: number
  vy: number
  phase: number
}

/** Each orb's diameter and its starting centre as parts of the width and height. */
export const ORB_LAYOUT: readonly { size: number; x: number; y: number }[] = [
  { size: 600, x: 0.2, y: 0.2 },
  { size: 700, x: 0.8, y: 0.3 },
  { size: 650, x: 0.3, y: 0.7 },
  { size: 550, x: 0.7, y: 0.8 },
]

export function orbPalette(colors: ThemeColors): string[] {
  const { primary, secondary, textHint } = colors.universal ?? {}
  const p = tripletOr(primary, '100, 150, 255')
  const s = tripletOr(secondary, '255, 100, 200')
  const l = tripletOr(textHint, '150, 200, 255')
  return [`rgba(${p}, 0.40)`, `rgba(${s}, 0.35)`, `rgba(${l}, 0.30)`, `rgba(${p}, 0.25)`]
}

export function buildOrbs(random: RandomSource, width: number, height: number, palette: readonly string[]): Orb[] {
  return ORB_LAYOUT.map((layout, i) => ({
    x: layout.x * width,
    y: layout.y * height,
    size: layout.size,
    color: palette[i],
    vx: randomIn(random, -0.1, 0.1),
    vy: randomIn(random, -0.1, 0.1),
    phase: randomIn(random, 0, Math.PI * 2),
  }))
}

/** A theme change: orb i takes entry i of the new palette. */
export function recolorOrbs(orbs: Orb[], palette: readonly string[]): void {
  orbs.forEach((orb, i) => (orb.color = palette[i]))
}

function wrap(value: number, radius: number, extent: number): number {
  if (value < -radius) return extent + radius
  if (value > extent + radius) return -radius
  return value
}

export function updateOrb(orb: Orb, width: number, height: number): void {
  orb.x += orb.vx
  orb.y += orb.vy
  orb.phase += 0.01
  orb.x += Math.sin(orb.phase) * 0.2
  orb.y += Math.cos(0.7 * orb.phase) * 0.2
  const radius = orb.size / 2
  orb.x = wrap(orb.x, radius, width)
  orb.y = wrap(orb.y, radius, height)
}

/** The rgba() text with its last number replaced. */
export function withAlpha(color: string, alpha: number): string {
  return color.replace(/[^,\s(]+\)\s*$/, `${alpha})`)
}

function drawOrb(ctx: CanvasRenderingContext2D, { x, y, size, color }: Orb): void {
  const radius = size / 2
  const fill = radialGradient(ctx, x, y, radius, [
    [0, color],
    [0.4, withAlpha(color, 0.15)],
    [0.7, withAlpha(color, 0.05)],
    [1, withAlpha(color, 0)],
  ])
  fillCircle(ctx, x, y, radius, fill)
}

/** One step of every orb's drift. */
export function stepOrbs(orbs: readonly Orb[], width: number, height: number): void {
  for (const orb of orbs) updateOrb(orb, width, height)
}

/** The orbs where they are now, on the cleared canvas, blended with "screen". */
export function drawOrbs(ctx: CanvasRenderingContext2D, orbs: readonly Orb[]): void {
  ctx.globalCompositeOperation = 'screen'
  for (const orb of orbs) drawOrb(ctx, orb)
  ctx.globalCompositeOperation = 'source-over'
}
