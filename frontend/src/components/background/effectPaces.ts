import type { CanvasPace } from './canvasEffect'

// How often each effect draws and at what size. Without a GPU a window pays for every frame it
// shows in full (about 10 ms of a core for a frame of the settings window), whatever changed, so each
// effect draws as few frames as its motion needs: stars twinkle over seconds, the orbs and the aurora
// drift, embers and shooting stars need the most. The soft effects draw into a smaller canvas that
// the page scales up; the stars stay sharp.
export const EFFECT_PACES = {
  star: { framesPerSecond: 4, scale: 1 },
  starrySky: { framesPerSecond: 6, scale: 1 },
  orb: { framesPerSecond: 4, scale: 0.25 },
  aurora: { framesPerSecond: 6, scale: 0.0625 },
  // Moved by the page, no canvas.
  ember: { framesPerSecond: 6, scale: 1 },
} as const satisfies Record<string, CanvasPace>
