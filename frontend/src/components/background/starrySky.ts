import type { ThemeColors } from '@/services/theme/themeTypes'
import { fillCircle, radialGradient } from './canvasShapes'
import { rgba, tripletOr } from './effectColors'
import { randomIn, type RandomSource } from './randomSource'
import { makeStar, shownAlpha, twinkle, type Star, type StarRanges } from './stars'

// A sky of faint stars, one per 4000 px², crossed now and then by shooting stars.

export interface ShootingStar {
  /** The head. */
  x: number
  y: number
  length: number
  /** px per frame. */
  speed: number
  /** Radians. */
  angle: number
  opacity: number
  dead: boolean
  width: number
  vx: number
  vy: number
}

export interface StarrySky {
  stars: Star[]
  shootingStars: ShootingStar[]
}

const SKY_RANGES: StarRanges = { size: [0.5, 2.5], baseAlpha: [0.2, 0.8], twinkleSpeed: [0.005, 0.025] }
const AREA_PER_STAR = 4000
const TWINKLE = 0.2
const SHOOTING_STAR_CHANCE = 0.02

export function starrySkyPalette(colors: ThemeColors): string[] {
  const { primary, text, textHint } = colors.universal ?? {}
  return [
    tripletOr(primary, '255, 255, 255'),
    tripletOr(text, '200, 220, 255'),
    tripletOr(textHint, '255, 240, 200'),
    '255, 255, 255',
  ]
}

export function buildSkyStars(random: RandomSource, width: number, height: number, palette: readonly string[]): Star[] {
  const count = Math.floor((width * height) / AREA_PER_STAR)
  return Array.from({ length: count }, () => makeStar(random, width, height, SKY_RANGES, palette))
}

/** A shooting star entering from above or from the right, flying left and down. */
export function spawnShootingStar(random: RandomSource, width: number, height: number): ShootingStar {
  const angle = Math.PI / 4 + (random() - 0.5) * 0.2
  const speed = randomIn(random, 2, 4)
  let x: number
  let y: number
  if (random() < 0.5) {
    x = randomIn(random, -0.15 * width, 1.15 * width)
    // (-150, -50]
    y = -50 - random() * 100
  } else {
    x = randomIn(random, width + 50, width + 150)
    y = randomIn(random, 0, 0.6 * height)
  }
  return {
    x,
    y,
    length: randomIn(random, 80, 230),
    speed,
    angle,
    opacity: 1,
    dead: false,
    width: randomIn(random, 1, 3),
    vx: -Math.cos(angle) * speed,
    vy: Math.sin(angle) * speed,
  }
}

/** One step; the star dies when it has faded or lies more than half the window's larger side outside it. */
export function updateShootingStar(star: ShootingStar, width: number, height: number): void {
  star.x += star.vx
  star.y += star.vy
  star.opacity -= 0.003 + star.speed * 0.0005
  const margin = Math.max(width, height) / 2
  const outside = star.x < -margin || star.x > width + margin || star.y < -margin || star.y > height + margin
  if (star.opacity <= 0 || outside) star.dead = true
}

function drawShootingStar(ctx: CanvasRenderingContext2D, star: ShootingStar, head: string, tail: string): void {
  const { x, y, vx, vy, speed, length, opacity: o } = star
  const tailX = x - (vx * length) / speed
  const tailY = y - (vy * length) / speed
  ctx.save()
  const trail = ctx.createLinearGradient(x, y, tailX, tailY)
  trail.addColorStop(0, rgba(head, o))
  trail.addColorStop(0.1, rgba(tail, 0.8 * o))
  trail.addColorStop(0.5, rgba(tail, 0.4 * o))
  trail.addColorStop(1, rgba(tail, 0))
  ctx.strokeStyle = trail
  ctx.lineWidth = star.width
  ctx.lineCap = 'round'
  ctx.beginPath()
  ctx.moveTo(x, y)
  ctx.lineTo(tailX, tailY)
  ctx.stroke()

  const glow = radialGradient(ctx, x, y, 8, [
    [0, rgba(head, o)],
    [0.5, rgba(tail, 0.5 * o)],
    [1, rgba(tail, 0)],
  ])
  fillCircle(ctx, x, y, 8, glow)
  ctx.restore()
}

function drawSkyStar(ctx: CanvasRenderingContext2D, star: Star, alpha: number): void {
  const { x, y, size: s, color: c } = star
  ctx.save()
  ctx.globalAlpha = alpha
  const glow = radialGradient(ctx, x, y, 3 * s, [
    [0, rgba(c, 1)],
    [0.5, rgba(c, 0.3)],
    [1, rgba(c, 0)],
  ])
  fillCircle(ctx, x, y, 3 * s, glow)
  fillCircle(ctx, x, y, s, rgba(c, 1))
  ctx.restore()
}

/** One step: the stars twinkle, now and then a shooting star sets off, and the shooting stars fly on. */
export function stepStarrySky(sky: StarrySky, width: number, height: number, random: RandomSource): void {
  for (const star of sky.stars) twinkle(star, TWINKLE)
  if (random() < SHOOTING_STAR_CHANCE) sky.shootingStars.push(spawnShootingStar(random, width, height))
  for (const star of sky.shootingStars) updateShootingStar(star, width, height)
  sky.shootingStars = sky.shootingStars.filter((star) => !star.dead)
}

/** The sky as it is now, on the cleared canvas. Shooting stars read their colours from the theme at every frame. */
export function drawStarrySky(ctx: CanvasRenderingContext2D, sky: StarrySky, colors: ThemeColors): void {
  for (const star of sky.stars) drawSkyStar(ctx, star, shownAlpha(star))
  const head = tripletOr(colors.universal?.text, '255, 255, 255')
  const tail = tripletOr(colors.universal?.textHint, '200, 220, 255')
  for (const star of sky.shootingStars) drawShootingStar(ctx, star, head, tail)
}
