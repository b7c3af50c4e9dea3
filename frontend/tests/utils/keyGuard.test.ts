import { afterEach, describe, expect, test } from 'vitest'
import { isGuardedKey, keyGuard } from '@/utils/keyGuard'

type Press = { key: string; ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean; shiftKey?: boolean }

const press = (key: string, ...held: ('ctrl' | 'meta' | 'alt' | 'shift')[]): Press => ({
  key,
  ctrlKey: held.includes('ctrl'),
  metaKey: held.includes('meta'),
  altKey: held.includes('alt'),
  shiftKey: held.includes('shift'),
})

describe('key guard', () => {
  test.each([
    ['Ctrl+F', press('f', 'ctrl'), true],
    ['Cmd+F', press('f', 'meta'), true],
    ['Ctrl+F with caps lock', press('F', 'ctrl'), true],
    ['F5', press('F5'), true],
    ['Ctrl+R', press('r', 'ctrl'), true],
    ['Cmd+R', press('r', 'meta'), true],
    ['Ctrl+Shift+R', press('R', 'ctrl', 'shift'), true],
    ['Cmd+Shift+R', press('R', 'meta', 'shift'), true],
    ['Ctrl+Shift+F', press('F', 'ctrl', 'shift'), false],
    ['Ctrl+Alt+F', press('f', 'ctrl', 'alt'), false],
    ['Shift+F5', press('F5', 'shift'), false],
    ['Ctrl+F5', press('F5', 'ctrl'), false],
    ['Alt+R', press('r', 'alt'), false],
    ['Ctrl+Alt+Shift+R', press('R', 'ctrl', 'alt', 'shift'), false],
    ['Shift+R', press('R', 'shift'), false],
    ['F', press('f'), false],
    ['Ctrl+C', press('c', 'ctrl'), false],
  ])('%s', (_, event, guarded) => {
    expect(isGuardedKey(event as KeyboardEvent)).toBe(guarded)
  })

  afterEach(() => document.removeEventListener('keydown', keyGuard))

  test('a guarded key still reaches the other document handlers, but not the window', () => {
    document.addEventListener('keydown', keyGuard)
    const seen: string[] = []
    const onDocument = () => seen.push('document')
    const onWindow = () => seen.push('window')
    document.addEventListener('keydown', onDocument)
    window.addEventListener('keydown', onWindow)

    const guarded = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true })
    document.body.dispatchEvent(guarded)
    const free = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })
    document.body.dispatchEvent(free)

    document.removeEventListener('keydown', onDocument)
    window.removeEventListener('keydown', onWindow)
    expect(guarded.defaultPrevented).toBe(true)
    expect(free.defaultPrevented).toBe(false)
    expect(seen).toEqual(['document', 'document', 'window'])
  })
})
