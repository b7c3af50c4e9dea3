import { describe, expect, test } from 'vitest'
import {
  contrastTextColor,
  deriveButtonColors,
  fadeColor,
  formatColorNumber,
  parseColor,
  relativeLuminance,
  toRgbTriplet,
} from '@/utils/color'

describe('parseColor', () => {
  test.each([
    ['  #FFF  ', { r: 255, g: 255, b: 255, a: 1 }],
    ['#abcd', { r: 170, g: 187, b: 204, a: 221 / 255 }],
    ['#10203040', { r: 16, g: 32, b: 48, a: 64 / 255 }],
    ['rgb(50%, 0%, 100%)', { r: 50 * 2.55, g: 0, b: 100 * 2.55, a: 1 }],
    ['rgba(90,90,90,1)', { r: 90, g: 90, b: 90, a: 1 }],
    ['RGBA(253, 253, 253, 0.12)', { r: 253, g: 253, b: 253, a: 0.12 }],
    ['rgb(300, -4, 1.5)', { r: 300, g: -4, b: 1.5, a: 1 }],
    ['hsl(120, 100%, 50%)', { r: 0, g: 255, b: 0, a: 1 }],
    ['hsla(210, 50%, 40%, 0.5)', { r: 51, g: 102, b: 153, a: 0.5 }],
    ['hsl(0, 0%, 50%)', { r: 128, g: 128, b: 128, a: 1 }],
    ['1px solid rgb(1,2,3)', { r: 1, g: 2, b: 3, a: 1 }],
  ])('%s', (text, expected) => {
    expect(parseColor(text)).toEqual(expected)
  })

  test.each([
    ['#12345', 'Invalid hex color length: 12345'],
    ['red', 'Invalid color format: red'],
    ['  Transparent ', 'Invalid color format: transparent'],
    ['calc(1px)', 'Invalid function format: calc(1px)'],
    ['rgb(1,2', 'Invalid function format: rgb(1,2'],
    // Unreadable numbers fail rather than turning into NaN channels.
    ['rgb(a,b,c)', 'Invalid function format: rgb(a,b,c)'],
    ['rgb(1,2)', 'Invalid function format: rgb(1,2)'],
    ['#ggg', 'Invalid hex color: gggggg'],
  ])('%s fails', (text, message) => {
    expect(() => parseColor(text)).toThrow(message)
  })
})

describe('colour texts', () => {
  test.each([
    ['rgba(51,51,51,0.6)', undefined, 'rgba(51, 51, 51, 0.3)'],
    ['rgb(83,83,83)', undefined, 'rgba(83, 83, 83, 0.5)'],
    ['rgba(90,90,90,1)', 0.8, 'rgba(90, 90, 90, 0.8)'],
    ['rgba(90,90,90,1)', 0, 'rgba(90, 90, 90, 0.5)'],
    ['rgb(50%, 0%, 100%)', undefined, 'rgba(127.49999999999999, 0, 254.99999999999997, 0.5)'],
    ['', undefined, ''],
    [undefined, undefined, undefined],
  ])('fadeColor(%s, %s)', (color, alpha, expected) => {
    expect(fadeColor(color, alpha)).toBe(expected)
  })

  test.each([
    ['rgba(48,48,48,0.09)', '48, 48, 48'],
    ['#0a0b0c', '10, 11, 12'],
    ['', ''],
  ])('toRgbTriplet(%s)', (color, expected) => {
    expect(toRgbTriplet(color)).toBe(expected)
  })

  test('numbers are written in their shortest form, never with an exponent', () => {
    expect([0.87, 1, 1e-7, 127.49999999999999].map(formatColorNumber)).toEqual(['0.87', '1', '0.0000001', '127.49999999999999'])
  })
})

describe('contrast and derived colours', () => {
  test.each([
    ['rgba(90,90,90,1)', 'rgba(255, 255, 255, 1)'],
    ['rgba(219,112,147,1)', 'rgba(0, 0, 0, 1)'],
    // Blended over white it is (230, 230, 230).
    ['rgba(0,0,0,0.1)', 'rgba(0, 0, 0, 1)'],
    ['', 'rgba(0, 0, 0, 1)'],
  ])('contrastTextColor(%s)', (color, expected) => {
    expect(contrastTextColor(color)).toBe(expected)
  })

  test('luminance of the reference colours', () => {
    expect(relativeLuminance({ r: 90, g: 90, b: 90 })).toBeCloseTo(0.102, 3)
    expect(relativeLuminance({ r: 219, g: 112, b: 147 })).toBeCloseTo(0.288, 3)
  })

  test.each([
    [
      'rgb(92,92,92)',
      {
        bgColor: 'rgb(92,92,92)',
        hoverBgColor: 'rgba(110, 110, 110, 1)',
        disabledBgColor: 'rgba(64, 64, 64, 1)',
        textColor: 'rgba(255, 255, 255, 0.87)',
        hoverTextColor: 'rgba(255, 255, 255, 0.87)',
        disabledTextColor: 'rgba(92, 92, 92, 0.5)',
      },
    ],
    [
      'rgba(219,112,147,1)',
      {
        bgColor: 'rgba(219,112,147,1)',
        hoverBgColor: 'rgba(255, 134, 176, 1)',
        disabledBgColor: 'rgba(153, 78, 102, 1)',
        textColor: 'rgba(0, 0, 0, 0.87)',
        hoverTextColor: 'rgba(0, 0, 0, 0.87)',
        disabledTextColor: 'rgba(159, 159, 159, 0.5)',
      },
    ],
    // 90 × 0.7 is 62.99999999999999 in double precision and truncates to 62.
    ['rgba(90,90,90,0.4)', expect.objectContaining({ disabledBgColor: 'rgba(62, 62, 62, 0.4)', disabledTextColor: 'rgba(90, 90, 90, 0.2)' })],
    ['', expect.objectContaining({ bgColor: '', hoverBgColor: 'rgba(0, 0, 0, 1)', textColor: 'rgba(255, 255, 255, 0.87)' })],
  ])('deriveButtonColors(%s)', (color, expected) => {
    expect(deriveButtonColors(color)).toEqual(expected)
  })

  test('a colour that cannot be read reaches the caller', () => {
    expect(() => deriveButtonColors('teal')).toThrow('Invalid color format: teal')
    expect(() => contrastTextColor('#12')).toThrow('Invalid hex color length: 12')
  })
})
