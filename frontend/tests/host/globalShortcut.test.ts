import { beforeEach, describe, expect, test, vi } from 'vitest'
import { FakeTransport } from '../support/fakeTransport'

type Module = typeof import('../../src/host/globalShortcut')

describe('global shortcuts', () => {
  let host: FakeTransport
  let shortcuts: Module
  const registered = new Set<string>()

  beforeEach(async () => {
    // The module keeps this window's handlers: a fresh copy per test.
    vi.resetModules()
    shortcuts = await import('../../src/host/globalShortcut')
    const { setTransport } = await import('../../src/host/transport')
    registered.clear()
    host = new FakeTransport('list')
      .on('plugin:global-shortcut|register', ({ shortcuts: list }) => {
        for (const s of list as string[]) {
          if (s === 'Ctrl+Alt+5') throw 'shortcut "Ctrl+Alt+5" is already taken by another program'
          if (registered.has(s)) throw `shortcut "${s}" is already registered`
        }
        for (const s of list as string[]) registered.add(s)
        return null
      })
      .on('plugin:global-shortcut|unregister', ({ shortcuts: list }) => {
        for (const s of list as string[]) registered.delete(s)
        return null
      })
      .on('plugin:global-shortcut|is_registered', ({ shortcut }) => registered.has(shortcut as string))
    setTransport(host)
  })

  function press(shortcut: string, state: 'Pressed' | 'Released' = 'Pressed') {
    host.deliver({ event: shortcuts.SHORTCUT_EVENT, windowLabel: '', payload: { shortcut, id: 7, state } })
  }

  test('each press reaches the handler of its own accelerator, with its state', async () => {
    const wake = vi.fn()
    const paste = vi.fn()
    await shortcuts.register('Alt+C', wake)
    await shortcuts.register(['Ctrl+Alt+1', 'Ctrl+Alt+2'], paste)

    press('Alt+C')
    press('Alt+C', 'Released')
    press('Ctrl+Alt+2')
    press('Ctrl+Alt+9') // someone else's: ignored

    expect(wake.mock.calls.map(([e]) => e.state)).toEqual(['Pressed', 'Released'])
    expect(paste).toHaveBeenCalledOnce()
    expect(paste).toHaveBeenCalledWith({ shortcut: 'Ctrl+Alt+2', id: 7, state: 'Pressed' })
    expect(host.calls.find((c) => c.cmd === 'plugin:global-shortcut|register')?.args).toEqual({ shortcuts: ['Alt+C'] })
    // One listener serves every registration.
    expect(host.listenerCount(shortcuts.SHORTCUT_EVENT)).toBe(1)
  })

  test('a refused registration rejects with the host text and keeps the earlier handler', async () => {
    const first = vi.fn()
    await shortcuts.register('Alt+C', first)
    await expect(shortcuts.register('Alt+C', vi.fn())).rejects.toBe('shortcut "Alt+C" is already registered')
    await expect(shortcuts.register(['Ctrl+Alt+4', 'Ctrl+Alt+5'], vi.fn())).rejects.toBe(
      'shortcut "Ctrl+Alt+5" is already taken by another program',
    )

    press('Alt+C')
    expect(first).toHaveBeenCalledOnce()
    expect(await shortcuts.isRegistered('Ctrl+Alt+4')).toBe(false)
  })

  test('a press the host sends before its answer to the registration reaches the new handler', async () => {
    // As for a press the host kept while it held the shortcut for the page at start.
    host.on('plugin:global-shortcut|register', () => {
      press('Alt+C')
      return null
    })
    const wake = vi.fn()
    await shortcuts.register('Alt+C', wake)
    expect(wake).toHaveBeenCalledOnce()
  })

  test('after unregistering, presses no longer reach the handler', async () => {
    const handler = vi.fn()
    await shortcuts.register('Super+V', handler)
    expect(await shortcuts.isRegistered('Super+V')).toBe(true)

    await shortcuts.unregister('Super+V')
    press('Super+V')
    expect(handler).not.toHaveBeenCalled()
    expect(await shortcuts.isRegistered('Super+V')).toBe(false)
    expect(host.calls.at(-2)).toEqual({ cmd: 'plugin:global-shortcut|unregister', args: { shortcuts: ['Super+V'] } })
  })
})
