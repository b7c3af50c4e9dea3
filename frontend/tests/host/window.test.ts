import { beforeEach, describe, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import {
  cursorPosition,
  currentMonitor,
  getCurrentWindow,
  LogicalPosition,
  LogicalSize,
  PhysicalPosition,
  PhysicalSize,
  WebviewWindow,
} from '@/host/window'
import { FakeTransport } from '../support/fakeTransport'

let host: FakeTransport

beforeEach(() => {
  host = new FakeTransport('settings')
    .on('plugin:window|scale_factor', () => 2)
    .on('plugin:window|set_position', () => null)
    .on('plugin:window|set_size', () => null)
  setTransport(host)
})

const tick = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('window commands', () => {
  test('positions are sent in physical pixels, sizes say which kind they are', async () => {
    const window = getCurrentWindow()
    await window.setPosition(new LogicalPosition(10, -20))
    await window.setPosition(new PhysicalPosition(7, 8))
    await window.setSize(new LogicalSize(350, 550))
    await window.setSize(new PhysicalSize(700, 1100))
    expect(host.calls.filter((c) => !c.cmd.endsWith('scale_factor'))).toEqual([
      { cmd: 'plugin:window|set_position', args: { label: 'settings', x: 20, y: -40 } },
      { cmd: 'plugin:window|set_position', args: { label: 'settings', x: 7, y: 8 } },
      { cmd: 'plugin:window|set_size', args: { label: 'settings', width: 350, height: 550 } },
      { cmd: 'plugin:window|set_size', args: { label: 'settings', width: 700, height: 1100, physical: true } },
    ])
  })

  test('answers become positions, sizes and monitors', async () => {
    host
      .on('plugin:window|outer_position', () => ({ x: -1000, y: -1000 }))
      .on('plugin:window|cursor_position', () => ({ x: 5, y: 6 }))
      .on('plugin:window|current_monitor', () => ({
        name: 'HDMI-1',
        position: { x: 0, y: 0 },
        size: { width: 3840, height: 2160 },
        workArea: { position: { x: 0, y: 60 }, size: { width: 3840, height: 2100 } },
        scaleFactor: 2,
      }))
    expect(await getCurrentWindow().outerPosition()).toEqual(new PhysicalPosition(-1000, -1000))
    expect(await cursorPosition()).toEqual(new PhysicalPosition(5, 6))
    const monitor = await currentMonitor()
    expect(monitor?.size.toLogical(monitor.scaleFactor)).toEqual(new LogicalSize(1920, 1080))
    expect(monitor?.workArea).toEqual({ position: new PhysicalPosition(0, 60), size: new PhysicalSize(3840, 2100) })
    expect(host.calls.find((c) => c.cmd === 'plugin:window|current_monitor')?.args).toEqual({ label: 'settings' })
  })

  test('a focus change arrives as a boolean', async () => {
    const seen: boolean[] = []
    await getCurrentWindow().onFocusChanged((event) => seen.push(event.payload))
    host.deliver({ event: 'vellumine://focus-changed', windowLabel: '', payload: { focused: false } })
    expect(seen).toEqual([false])
  })
})

describe('creating a window', () => {
  test('only the options the host knows are sent, and only the notice for its own label counts', async () => {
    host.on('plugin:webview|create_webview_window', () => null)
    const window = new WebviewWindow('about', { url: '/about', width: 350, maximized: true, center: undefined, resizable: false })
    const outcomes: string[] = []
    await window.once('created', () => outcomes.push('created'))
    await window.once('error', () => outcomes.push('error'))
    await tick()
    expect(host.calls.at(-1)).toEqual({
      cmd: 'plugin:webview|create_webview_window',
      args: { options: { label: 'about', url: '/about', width: 350, resizable: false } },
    })
    host.deliver({ event: 'vellumine://window-created', windowLabel: '', payload: { label: 'tags' } })
    host.deliver({ event: 'vellumine://window-created', windowLabel: '', payload: { label: 'about' } })
    host.deliver({ event: 'vellumine://window-error', windowLabel: '', payload: { label: 'about', error: 'late' } })
    expect(outcomes).toEqual(['created'])
    expect(host.listenerCount()).toBe(0)
  })

  test('a refused request is a failed creation, also for a handler attached afterwards', async () => {
    host.on('plugin:webview|create_webview_window', () => {
      throw 'a webview with label `about` already exists'
    })
    const window = new WebviewWindow('about', { url: '/about' })
    await tick()
    const errors: unknown[] = []
    await window.once('error', (event) => errors.push(event.payload))
    expect(errors).toEqual(['a webview with label `about` already exists'])
  })

  test('getByLabel finds only open windows', async () => {
    host.on('plugin:window|get_all_windows', () => ['list', 'settings'])
    expect((await WebviewWindow.getByLabel('settings'))?.label).toBe('settings')
    expect(await WebviewWindow.getByLabel('about')).toBeNull()
    expect(host.calls.some((c) => c.cmd === 'plugin:webview|create_webview_window')).toBe(false)
  })
})
