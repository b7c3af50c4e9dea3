// happy-dom lays nothing out, so a virtual list sees no height and draws no rows. Import this
// before the component kit: every observed element then reports the size of a preview window.
const SIZE = { width: 600, height: 400 }

class SizedResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(target: Element) {
    const entry = {
      target,
      contentRect: { ...SIZE, x: 0, y: 0, top: 0, left: 0, right: SIZE.width, bottom: SIZE.height },
      borderBoxSize: [{ blockSize: SIZE.height, inlineSize: SIZE.width }],
      contentBoxSize: [{ blockSize: SIZE.height, inlineSize: SIZE.width }],
    } as unknown as ResizeObserverEntry
    queueMicrotask(() => this.callback([entry], this as unknown as ResizeObserver))
  }
  unobserve() {}
  disconnect() {}
}

globalThis.ResizeObserver = SizedResizeObserver as unknown as typeof ResizeObserver
window.ResizeObserver = globalThis.ResizeObserver
