// The listening dot's rings: each grows from scale 1 to 3 while fading from opacity 0.8 to 0, over
// 2 s with ease-out, again and again. The curve is shown as it stands at every 100 ms rather than at
// every frame: each change costs the engine a whole window's frame, and at 60 a second an idle shown
// window kept most of a core busy. A step moves the 6 px ring's edge by half a pixel at most; the
// two rings, half a pulse apart, change on the same frames.
export const PULSE_MS = 2000
const CHANGES_PER_PULSE = 20

const KEYFRAMES: Keyframe[] = [
  { transform: 'scale(1)', opacity: 0.8, easing: 'ease-out' },
  { transform: 'scale(3)', opacity: 0 },
]

/**
 * A template ref that pulses its ring, starting DELAY_MS after the ring appears, and stops when the
 * ring goes. The progress through each pulse moves in steps; ease-out then applies to it, so every
 * step shows the ease-out curve's own value at that moment.
 */
export function pulseRing(delayMs: number): (ring: unknown) => void {
  let pulsing: { ring: Element; animation: Animation } | undefined
  return (ring) => {
    if (pulsing?.ring === ring) return
    pulsing?.animation.cancel()
    pulsing = undefined
    if (!(ring instanceof Element) || typeof ring.animate !== 'function') return
    const animation = ring.animate(KEYFRAMES, {
      duration: PULSE_MS,
      delay: delayMs,
      iterations: Infinity,
      easing: `steps(${CHANGES_PER_PULSE}, jump-end)`,
    })
    pulsing = { ring, animation }
  }
}
