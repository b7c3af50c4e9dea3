// Building blocks of the program's own icons, drawn on a 1024 × 1024 grid. Icons are filled with
// the non-zero rule, so solid shapes run one way and holes the other: `solid` and `hole` turn any
// outline the right way round.

export type Point = readonly [number, number]

function signedArea(points: readonly Point[]): number {
  let sum = 0
  for (let i = 0; i < points.length; i++) {
    const [x1, y1] = points[i]
    const [x2, y2] = points[(i + 1) % points.length]
    sum += x1 * y2 - x2 * y1
  }
  return sum / 2
}

function outline(points: readonly Point[], positive: boolean): string {
  const ordered = signedArea(points) > 0 === positive ? points : [...points].reverse()
  const round = (n: number) => Math.round(n * 10) / 10
  return ordered.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${round(x)} ${round(y)}`).join('') + 'Z'
}

/** A filled outline. */
export function solid(points: readonly Point[]): string {
  return outline(points, true)
}

/** An outline cut out of the solids around it. */
export function hole(points: readonly Point[]): string {
  return outline(points, false)
}

export function rect(x: number, y: number, width: number, height: number): Point[] {
  return [
    [x, y],
    [x + width, y],
    [x + width, y + height],
    [x, y + height],
  ]
}

/** Points along a circle's arc, angles in degrees clockwise from the positive x axis. */
export function arc(cx: number, cy: number, radius: number, from: number, to: number, steps = 40): Point[] {
  const points: Point[] = []
  for (let i = 0; i <= steps; i++) {
    const angle = ((from + ((to - from) * i) / steps) * Math.PI) / 180
    points.push([cx + radius * Math.cos(angle), cy + radius * Math.sin(angle)])
  }
  return points
}

export function circle(cx: number, cy: number, radius: number): Point[] {
  return arc(cx, cy, radius, 0, 360, 48).slice(0, -1)
}

/** A ring: a filled circle with a round hole. */
export function ring(cx: number, cy: number, outer: number, inner: number): string {
  return solid(circle(cx, cy, outer)) + hole(circle(cx, cy, inner))
}

/** A curved band between two radii, from one angle to another. */
export function arcBand(cx: number, cy: number, outer: number, inner: number, from: number, to: number): Point[] {
  return [...arc(cx, cy, outer, from, to), ...arc(cx, cy, inner, to, from)]
}

/** A straight stroke of the given width from one point to another. */
export function stroke(from: Point, to: Point, width: number): Point[] {
  const [x1, y1] = from
  const [x2, y2] = to
  const length = Math.hypot(x2 - x1, y2 - y1)
  const nx = (-(y2 - y1) / length) * (width / 2)
  const ny = ((x2 - x1) / length) * (width / 2)
  return [
    [x1 + nx, y1 + ny],
    [x2 + nx, y2 + ny],
    [x2 - nx, y2 - ny],
    [x1 - nx, y1 - ny],
  ]
}

/** A sheet of paper with a folded corner, as an outline 64 units wide. */
export function documentOutline(): string {
  return (
    solid([
      [192, 64],
      [640, 64],
      [832, 256],
      [832, 960],
      [192, 960],
    ]) +
    hole([
      [256, 128],
      [576, 128],
      [576, 320],
      [768, 320],
      [768, 896],
      [256, 896],
    ])
  )
}

/**
 * The head of a curved arrow whose band ends at ANGLE: a triangle across the band's end, wider
 * than the band, pointing along the circle (clockwise or not) by LENGTH.
 */
export function arrowHead(
  cx: number,
  cy: number,
  outer: number,
  inner: number,
  angle: number,
  length: number,
  clockwise: boolean,
): Point[] {
  const a = (angle * Math.PI) / 180
  const spread = (outer - inner) / 2
  const at = (radius: number): Point => [cx + radius * Math.cos(a), cy + radius * Math.sin(a)]
  const middle = at((outer + inner) / 2)
  const sign = clockwise ? 1 : -1
  const tip: Point = [middle[0] - sign * Math.sin(a) * length, middle[1] + sign * Math.cos(a) * length]
  return [at(outer + spread), tip, at(inner - spread)]
}
