// Where the wake shortcut puts the main window: at the cursor, pulled back into the work area of
// the monitor under the cursor so the whole window is on screen and clear of panels. Physical pixels.

export interface Point {
  x: number
  y: number
}

export interface Size {
  width: number
  height: number
}

export interface Area {
  position: Point
  size: Size
}

export interface MonitorArea extends Area {
  /** The monitor less its panels; the whole monitor when not given. */
  workArea?: Area
}

function holds(monitor: Area, point: Point): boolean {
  const { x, y } = monitor.position
  return point.x >= x && point.x < x + monitor.size.width && point.y >= y && point.y < y + monitor.size.height
}

/** START, moved back so that LENGTH from it ends by the area's end, and then not before its start. */
function within(start: number, length: number, areaStart: number, areaLength: number): number {
  return Math.max(areaStart, Math.min(start, areaStart + areaLength - length))
}

/**
 * The window's top-left corner for a cursor at CURSOR, inside the work area of the monitor under
 * the cursor, else of the window's own; with neither, the window stays where it is (undefined). A
 * window larger than the work area keeps its top-left corner in it.
 */
export function wakePosition(
  cursor: Point,
  window: Size,
  monitors: readonly MonitorArea[],
  windowMonitor: MonitorArea | null,
): Point | undefined {
  const monitor = monitors.find((candidate) => holds(candidate, cursor)) ?? windowMonitor
  if (!monitor) return undefined
  const area = monitor.workArea ?? monitor
  return {
    x: within(cursor.x, window.width, area.position.x, area.size.width),
    y: within(cursor.y, window.height, area.position.y, area.size.height),
  }
}
