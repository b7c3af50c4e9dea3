// Where the wake shortcut puts the main window: at the cursor, pulled back from the right and
// bottom edges of the monitor under the cursor so the whole window is on screen. Physical pixels.

export interface Point {
  x: number
  y: number
}

export interface Size {
  width: number
  height: number
}

export interface MonitorArea {
  position: Point
  size: Size
}

function holds(monitor: MonitorArea, point: Point): boolean {
  const { x, y } = monitor.position
  return point.x >= x && point.x < x + monitor.size.width && point.y >= y && point.y < y + monitor.size.height
}

/**
 * The window's top-left corner for a cursor at CURSOR. The monitor is the one under the cursor,
 * else the window's own; with neither, the window stays where it is (undefined).
 */
export function wakePosition(
  cursor: Point,
  window: Size,
  monitors: readonly MonitorArea[],
  windowMonitor: MonitorArea | null,
): Point | undefined {
  const monitor = monitors.find((candidate) => holds(candidate, cursor)) ?? windowMonitor
  if (!monitor) return undefined
  const right = monitor.position.x + monitor.size.width
  const bottom = monitor.position.y + monitor.size.height
  return {
    x: cursor.x + window.width > right ? right - window.width : cursor.x,
    y: cursor.y + window.height > bottom ? bottom - window.height : cursor.y,
  }
}
