// The drawing steps the canvas effects share.

/** A radial gradient from the centre out to RADIUS, with [offset, colour] stops. */
export function radialGradient(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  radius: number,
  stops: readonly (readonly [number, string])[],
): CanvasGradient {
  const gradient = ctx.createRadialGradient(x, y, 0, x, y, radius)
  for (const [offset, color] of stops) gradient.addColorStop(offset, color)
  return gradient
}

export function fillCircle(ctx: CanvasRenderingContext2D, x: number, y: number, radius: number, style: string | CanvasGradient): void {
  ctx.fillStyle = style
  ctx.beginPath()
  ctx.arc(x, y, radius, 0, Math.PI * 2)
  ctx.fill()
}
