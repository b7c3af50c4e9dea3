// Reading and transforming the colour texts of the themes. Pure functions; the theme runtime catches
// what they throw.

/** Channels r, g, b nominally 0 to 255 and the alpha 0 to 1; nothing is clamped on reading. */
export interface RgbaColor {
  r: number
  g: number
  b: number
  a: number
}

export interface RgbColor {
  r: number
  g: number
  b: number
}

export interface DerivedButtonColors {
  bgColor: string
  hoverBgColor: string
  disabledBgColor: string
  textColor: string
  hoverTextColor: string
  disabledTextColor: string
}

const WHITE_TEXT = 'rgba(255, 255, 255, 1)'
const BLACK_TEXT = 'rgba(0, 0, 0, 1)'

/** The shortest decimal text that reads back to the same number, never in exponent form. */
export function formatColorNumber(value: number): string {
  const text = String(value)
  if (!/e/i.test(text)) return text
  // String() switches to exponents below 1e-6 and from 1e21; write those out in full.
  const fixed = value.toFixed(20).replace(/\.?0+$/, '')
  return Number(fixed) === value ? fixed : text
}

export function parseColor(color: string): RgbaColor {
  const text = color.trim().toLowerCase()
  if (text.startsWith('#')) return parseHexColor(text)
  if (text.includes('(')) return parseColorFunction(text)
  throw new Error(`Invalid color format: ${text}`)
}

/** "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa". */
export function parseHexColor(color: string): RgbaColor {
  let digits = color.startsWith('#') ? color.slice(1) : color
  if (digits.length === 3 || digits.length === 4) {
    digits = [...digits].map((digit) => digit + digit).join('')
  }
  if (digits.length !== 6 && digits.length !== 8) throw new Error(`Invalid hex color length: ${digits}`)
  if (!/^[0-9a-f]+$/i.test(digits)) throw new Error(`Invalid hex color: ${digits}`)
  const pair = (index: number) => parseInt(digits.slice(index * 2, index * 2 + 2), 16)
  return { r: pair(0), g: pair(1), b: pair(2), a: digits.length === 8 ? pair(3) / 255 : 1 }
}

/** rgb(), rgba(), hsl() or hsla(), with commas between the values. */
export function parseColorFunction(color: string): RgbaColor {
  const match = /(rgba?|hsla?)\(([^)]*)\)/.exec(color)
  if (!match) throw new Error(`Invalid function format: ${color}`)
  const [, name, run] = match
  const numbers = run.split(',').map((part) => parseFloat(part.trim().replace('%', '')))
  // Fewer than three readable values would leave NaN channels; refuse them like a malformed text.
  if (numbers.length < 3 || numbers.slice(0, 3).some(Number.isNaN)) throw new Error(`Invalid function format: ${color}`)

  let a = 1
  if (numbers.length === 4) {
    a = numbers.pop()!
    if (Number.isNaN(a)) throw new Error(`Invalid function format: ${color}`)
  }
  if (name.startsWith('hsl')) {
    const { r, g, b } = hslToRgb(numbers[0], numbers[1], numbers[2])
    return { r, g, b, a }
  }
  const factor = run.includes('%') ? 2.55 : 1
  return { r: numbers[0] * factor, g: numbers[1] * factor, b: numbers[2] * factor, a }
}

/** h in degrees, s and l in percent; integer channels. */
export function hslToRgb(h: number, s: number, l: number): RgbColor {
  h /= 360
  s /= 100
  l /= 100
  if (s === 0) {
    const grey = Math.round(l * 255)
    return { r: grey, g: grey, b: grey }
  }
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s
  const p = 2 * l - q
  const channel = (t: number): number => {
    if (t < 0) t += 1
    if (t > 1) t -= 1
    if (t < 1 / 6) return p + (q - p) * 6 * t
    if (t < 1 / 2) return q
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6
    return p
  }
  return {
    r: Math.round(channel(h + 1 / 3) * 255),
    g: Math.round(channel(h) * 255),
    b: Math.round(channel(h - 1 / 3) * 255),
  }
}

export function toRgbaString({ r, g, b, a }: RgbaColor): string {
  return `rgba(${[r, g, b, a].map(formatColorNumber).join(', ')})`
}

/** The colour with a new alpha: the given one when it is not 0, else half the old one. */
export function fadeColor(color: string | undefined, alpha?: number): string | undefined {
  if (!color) return color
  const parsed = parseColor(color)
  parsed.a = alpha ? alpha : parsed.a / 2
  return toRgbaString(parsed)
}

/** "r, g, b", to be written inside rgba() texts. */
export function toRgbTriplet(color: string | undefined): string | undefined {
  if (!color) return color
  const { r, g, b } = parseColor(color)
  return [r, g, b].map(formatColorNumber).join(', ')
}

/** WCAG 2.0 relative luminance, 0 to 1. */
export function relativeLuminance({ r, g, b }: RgbColor): number {
  const linear = (channel: number) => {
    const c = channel / 255
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
  }
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)
}

/** White or black, whichever reads on the colour laid over white. */
export function contrastTextColor(color: string | undefined): string {
  if (!color) return BLACK_TEXT
  const { r, g, b, a } = parseColor(color)
  const overWhite = (c: number) => Math.round(c * a + 255 * (1 - a))
  const luminance = relativeLuminance({ r: overWhite(r), g: overWhite(g), b: overWhite(b) })
  return luminance < 0.179 ? WHITE_TEXT : BLACK_TEXT
}

/** The six colours of a button kind, derived from its background colour. */
export function deriveButtonColors(color: string | undefined): DerivedButtonColors {
  const { r, g, b, a } = color ? parseColor(color) : { r: 0, g: 0, b: 0, a: 1 }
  const brightness = Math.trunc((r * 299 + g * 587 + b * 114) / 1000)
  const text = brightness > 128 ? 'rgba(0, 0, 0, 0.87)' : 'rgba(255, 255, 255, 0.87)'
  const scale = (factor: number) => {
    const channel = (c: number) => Math.trunc(Math.min(255, Math.max(0, c * factor)))
    return toRgbaString({ r: channel(r), g: channel(g), b: channel(b), a })
  }
  const grey = Math.round((r + g + b) / 3)
  return {
    bgColor: color as string,
    hoverBgColor: scale(1.2),
    disabledBgColor: scale(0.7),
    textColor: text,
    hoverTextColor: text,
    disabledTextColor: toRgbaString({ r: grey, g: grey, b: grey, a: a / 2 }),
  }
}
