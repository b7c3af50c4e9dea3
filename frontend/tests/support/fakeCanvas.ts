// A 2D context that records what is drawn, and frames that run only when a test says so: the
// effects wait on a timer and then on an animation frame, both on the test's clock.
// The test page has no canvas of its own.
import { vi } from 'vitest'

export interface Gradient {
  kind: 'linear' | 'radial'
  args: number[]
  stops: [number, string][]
}

export interface DrawCall {
  name: string
  args: unknown[]
  /** fillStyle, strokeStyle, globalAlpha, globalCompositeOperation and filter at the call. */
  state: Record<string, unknown>
}

const STATE_KEYS = ['fillStyle', 'strokeStyle', 'globalAlpha', 'globalCompositeOperation', 'filter', 'lineWidth', 'lineCap'] as const

export class RecordingContext {
  calls: DrawCall[] = []
  private state: Record<string, unknown> = { globalAlpha: 1, globalCompositeOperation: 'source-over', filter: 'none' }
  private saved: Record<string, unknown>[] = []

  constructor() {
    for (const key of STATE_KEYS) {
      Object.defineProperty(this, key, {
        get: () => this.state[key],
        set: (value) => (this.state[key] = value),
      })
    }
    for (const name of ['setTransform', 'clearRect', 'fillRect', 'beginPath', 'moveTo', 'lineTo', 'quadraticCurveTo', 'closePath', 'arc', 'fill', 'stroke']) {
      ;(this as any)[name] = (...args: unknown[]) => this.record(name, args)
    }
  }

  private record(name: string, args: unknown[]): void {
    this.calls.push({ name, args, state: { ...this.state } })
  }

  save(): void {
    this.saved.push({ ...this.state })
    this.record('save', [])
  }

  restore(): void {
    this.state = this.saved.pop() ?? this.state
    this.record('restore', [])
  }

  createRadialGradient(...args: number[]): Gradient {
    return this.gradient('radial', args)
  }

  createLinearGradient(...args: number[]): Gradient {
    return this.gradient('linear', args)
  }

  private gradient(kind: Gradient['kind'], args: number[]): Gradient {
    const gradient: Gradient & { addColorStop(offset: number, color: string): void } = {
      kind,
      args,
      stops: [],
      addColorStop: (offset, color) => void gradient.stops.push([offset, color]),
    }
    return gradient
  }

  named(name: string): DrawCall[] {
    return this.calls.filter((call) => call.name === name)
  }
}

/**
 * Canvases get recording contexts; `frames.run()` lets the next frame of every effect come: the
 * timer it waits on runs out, then its animation frame runs. `frames.pending()` counts the frames
 * asked for (by timer or animation frame) that have not run. Timers stay fake until the test ends.
 */
export function installFakeCanvas() {
  const contexts: RecordingContext[] = []
  let queue = new Map<number, FrameRequestCallback>()
  let nextId = 1
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] })
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function () {
    const context = new RecordingContext()
    contexts.push(context)
    return context as unknown as CanvasRenderingContext2D
  } as unknown as typeof HTMLCanvasElement.prototype.getContext)
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    queue.set(nextId, callback)
    return nextId++
  })
  vi.stubGlobal('cancelAnimationFrame', (id: number) => void queue.delete(id))
  return {
    contexts,
    frames: {
      pending: () => queue.size + vi.getTimerCount(),
      run(count = 1) {
        for (let i = 0; i < count; i++) {
          if (queue.size === 0) vi.advanceTimersToNextTimer()
          const due = queue
          queue = new Map()
          for (const callback of due.values()) callback(performance.now())
        }
      },
    },
  }
}

/** A seeded source of numbers in [0, 1) (mulberry32). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

/** A source that answers the given numbers in turn, then keeps answering the last. */
export function sequence(...values: number[]): () => number {
  let index = 0
  return () => values[Math.min(index++, values.length - 1)]
}

/** Just below 1: the top end of every [a, b) draw. */
export const ALMOST_ONE = 1 - 1e-12
