import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { capturedKeys, mainKeyName, type KeyPress } from '@/pages/settings/shortcut/keyCapture'
import { createShortcutEditor, showShortcutSection, type KeyEvents } from '@/pages/settings/shortcut/shortcutEditor'
import { createSettingsPageState, type SettingsPageState } from '@/pages/settings/state/settingsPageState'
import { formatShortcutText, type ShortcutKey } from '@/services/shortcuts'
import { FakeTransport } from '../../support/fakeTransport'
import { files, resetDataFolder, serveStores, storeValue } from '../../support/fakeDataFolder'
import { clearLog, messages } from '../../support/logSpy'

vi.mock('@/host/fs', () => import('../../support/fakeDataFolder'))
vi.mock('@/host/log', () => import('../../support/logSpy'))

const LABELS: Record<string, string> = {
  keyAvailableHint: 'free',
  keyNotAvailableHint: 'taken',
  keyRepeatHint: 'same as {keys}',
  quickPasteKeyNotAvailableHint: 'taken: {keys}',
  search: 'Search',
  wakeUpRoutine: 'Open',
  saveFailedMsg: 'saveFailedMsg',
}

let host: FakeTransport
let registered: Set<string>
let heldElsewhere: Set<string>
/** Shortcut frees and events, in the order they happened. */
let trail: string[]
let said: string[]

beforeEach(() => {
  vi.useFakeTimers()
  resetDataFolder()
  clearLog()
  host = new FakeTransport('settings')
  serveStores(host)
  registered = new Set(['Alt+C', ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `Ctrl+Alt+${n}`)])
  heldElsewhere = new Set()
  trail = []
  said = []
  host
    .on('plugin:global-shortcut|is_registered', ({ shortcut }) => registered.has(shortcut as string))
    .on('plugin:global-shortcut|register', ({ shortcuts }) => {
      for (const s of shortcuts as string[]) {
        if (heldElsewhere.has(s) || registered.has(s)) throw `${s} is already taken by another program`
        registered.add(s)
      }
      return null
    })
    .on('plugin:global-shortcut|unregister', ({ shortcuts }) => {
      for (const s of shortcuts as string[]) {
        if (registered.delete(s)) trail.push(`free ${s}`)
      }
      return null
    })
  const emit = host.emit.bind(host)
  host.emit = async (event, payload) => {
    trail.push(`send ${event}`)
    return emit(event, payload)
  }
  setTransport(host)
})
afterEach(() => vi.useRealTimers())

/** The document's key presses, as the test makes them. */
function fakeKeys() {
  const handlers = new Set<(event: KeyboardEvent) => void>()
  const keys: KeyEvents = { add: (h) => handlers.add(h), remove: (h) => handlers.delete(h) }
  const press = (key: string, code: string, held: Partial<KeyPress> = {}) => {
    const event = new KeyboardEvent('keydown', { key, code, cancelable: true, ...held })
    for (const handler of handlers) handler(event)
  }
  return { keys, press, listening: () => handlers.size > 0 }
}

async function openEditor(kind: ShortcutKey, stored?: Record<string, unknown>) {
  if (stored) files.set('shortcutKeys.json', JSON.stringify(stored))
  const page: SettingsPageState = createSettingsPageState({ message: { error: (text) => said.push(text) }, labels: () => LABELS })
  await showShortcutSection(page)
  const document = fakeKeys()
  const editor = createShortcutEditor(page, document.keys)
  await editor.openShortcutEditor(kind)
  /** One press, after the debounce, with its tests done. */
  const press = async (key: string, code: string, held: Partial<KeyPress> = {}) => {
    document.press(key, code, held)
    await vi.advanceTimersByTimeAsync(100)
  }
  return { page, editor, press, document }
}

describe('the main key of a press', () => {
  test.each<[string, Partial<KeyPress>, string | undefined]>([
    ['a letter keeps the layout reading', { key: 'K', code: 'KeyK', shiftKey: true }, 'k'],
    ['Shift+1 is named by its key', { key: '!', code: 'Digit1', shiftKey: true }, '1'],
    ['a letter of another script by its key', { key: 'ф', code: 'KeyA' }, 'a'],
    ['unshifted punctuation as typed', { key: '-', code: 'Slash' }, '-'],
    ['space', { key: ' ', code: 'Space' }, 'space'],
    ['a function key', { key: 'F12', code: 'F12' }, 'f12'],
    ['a modifier alone', { key: 'Control', code: 'ControlLeft', ctrlKey: true }, undefined],
    ['a dead key', { key: 'Dead', code: 'Quote' }, undefined],
  ])('%s', (_, press, name) => {
    expect(mainKeyName({ key: '', code: '', ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...press })).toBe(name)
  })

  test('modifiers come first in their order; quick paste keeps modifiers only', () => {
    const press = { key: 'k', code: 'KeyK', ctrlKey: true, shiftKey: true, altKey: true, metaKey: true }
    expect(capturedKeys(press, 'wakeUpRoutine')).toEqual(['ctrl', 'shift', 'alt', 'meta', 'k'])
    expect(capturedKeys(press, 'quickPaste')).toEqual(['ctrl', 'shift', 'alt', 'meta'])
  })
})

describe('capturing a combination', () => {
  type Row = [string, ShortcutKey, [string, string, Partial<KeyPress>], string, boolean, string]
  test.each<Row>([
    ['Ctrl+Shift+K to open the window', 'wakeUpRoutine', ['K', 'KeyK', { ctrlKey: true, shiftKey: true }], 'Ctrl+Shift+K', true, 'free'],
    ['Alt+Space to search', 'search', [' ', 'Space', { altKey: true }], 'Alt+SPACE', true, 'free'],
    ['Ctrl+Alt+5, the stored modifiers, keeps what the editor opened with', 'quickPaste', ['5', 'Digit5', { ctrlKey: true, altKey: true }], 'Ctrl+Alt+[1-9]', true, 'free'],
    ['Ctrl+Shift+5 for quick paste stands for all nine digits', 'quickPaste', ['%', 'Digit5', { ctrlKey: true, shiftKey: true }], 'Ctrl+Shift+[1-9]', true, 'free'],
    ['Shift+1 stays Shift+1, but takes a typing key', 'wakeUpRoutine', ['!', 'Digit1', { shiftKey: true }], 'Shift+1', false, 'taken'],
    ['a letter alone would take that key from every program', 'wakeUpRoutine', ['k', 'KeyK', {}], 'K', false, 'taken'],
    ['a function key alone is fine', 'wakeUpRoutine', ['F9', 'F9', {}], 'F9', true, 'free'],
    ['the search combination again', 'wakeUpRoutine', ['f', 'KeyF', { ctrlKey: true }], 'Ctrl+F', false, 'same as Search'],
    ['the open combination for search', 'search', ['c', 'KeyC', { altKey: true }], 'Alt+C', false, 'same as Open'],
    ['a combination quick paste holds already', 'wakeUpRoutine', ['1', 'Digit1', { ctrlKey: true, altKey: true }], 'Ctrl+Alt+1', false, 'taken'],
    ['Shift with the digits only', 'quickPaste', ['!', 'Digit1', { shiftKey: true }], 'Shift+[1-9]', false, 'taken'],
  ])('%s', async (_, kind, [key, code, held], text, available, hint) => {
    const { editor, press } = await openEditor(kind)
    await press(key, code, held)
    expect(formatShortcutText(editor.state.capturedKeys, 'linux')).toBe(text)
    expect([editor.state.available, editor.state.hint]).toEqual([available, hint])
    expect(editor.canConfirm()).toBe(available)
    // Test registrations are given back at once.
    expect([...registered].sort()).toEqual(['Alt+C', ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `Ctrl+Alt+${n}`)].sort())
  })

  test('a letter alone for quick paste captures nothing to confirm', async () => {
    const { editor, press } = await openEditor('quickPaste')
    await press('k', 'KeyK')
    expect(editor.state.capturedKeys).toEqual(['[1-9]'])
    expect(editor.canConfirm()).toBe(false)
  })

  test('a digit another program holds is the only one named', async () => {
    heldElsewhere.add('Ctrl+Shift+3')
    const { editor, press } = await openEditor('quickPaste')
    await press('#', 'Digit3', { ctrlKey: true, shiftKey: true })
    expect([editor.state.available, editor.state.hint]).toEqual([false, 'taken: Ctrl+Shift+3'])
  })

  test('the repeat hint goes with the next combination; the stored one brings back its start', async () => {
    const { editor, press } = await openEditor('wakeUpRoutine')
    await press('f', 'KeyF', { ctrlKey: true })
    expect(editor.state.hint).toBe('same as Search')
    await press('j', 'KeyJ', { ctrlKey: true, altKey: true })
    expect([editor.state.available, editor.state.hint]).toEqual([true, 'free'])
    await press('c', 'KeyC', { altKey: true })
    expect([editor.state.available, editor.state.hint]).toEqual([true, 'free'])
  })

  test('only the last press of a burst counts, and closing ends the capture', async () => {
    const { editor, document } = await openEditor('wakeUpRoutine')
    document.press('a', 'KeyA', { ctrlKey: true, altKey: true })
    await vi.advanceTimersByTimeAsync(60)
    document.press('b', 'KeyB', { ctrlKey: true, altKey: true })
    await vi.advanceTimersByTimeAsync(99)
    expect(editor.state.capturedKeys).toEqual(['alt', 'c'])
    await vi.advanceTimersByTimeAsync(1)
    expect(editor.state.capturedKeys).toEqual(['ctrl', 'alt', 'b'])
    document.press('d', 'KeyD', { ctrlKey: true, altKey: true })
    editor.closeShortcutEditor()
    await vi.advanceTimersByTimeAsync(200)
    expect(document.listening()).toBe(false)
    expect(editor.state).toMatchObject({ shown: false, kind: '', capturedKeys: [] })
  })

  test('stored quick-paste digits that failed at start are named when the editor opens', async () => {
    files.set('keyAvailable.json', JSON.stringify({ quick_paste2_key_available: false, quick_paste7_key_available: false, quick_paste1_key_available: true }))
    const { editor, press } = await openEditor('quickPaste')
    expect(editor.state).toMatchObject({ capturedKeys: ['ctrl', 'alt', '[1-9]'], available: false, hint: 'taken: Ctrl+Alt+2,Ctrl+Alt+7' })
    await press('j', 'KeyJ', { ctrlKey: true, shiftKey: true })
    expect(editor.state.available).toBe(true)
    await press('j', 'KeyJ', { ctrlKey: true, altKey: true })
    expect(editor.state).toMatchObject({ available: false, hint: 'taken: Ctrl+Alt+2,Ctrl+Alt+7' })
  })
})

describe('saving a combination', () => {
  test('new quick-paste modifiers: stored, the nine old ones freed, then the list window told', async () => {
    const { page, editor, press } = await openEditor('quickPaste')
    await press('!', 'Digit1', { ctrlKey: true, shiftKey: true })
    trail.length = 0
    await editor.saveShortcut()
    expect(storeValue('shortcutKeys.json', 'quickPaste')).toEqual({ name: '快速粘贴', key: ['ctrl', 'shift'] })
    expect(trail).toEqual([...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `free Ctrl+Alt+${n}`), 'send update-quick-paste-key'])
    expect(host.emitted.at(-1)?.payload).toEqual({
      keys: {
        search: { name: '搜索', key: ['ctrl', 'f'] },
        wakeUpRoutine: { name: '唤醒程序', key: ['alt', 'c'] },
        quickPaste: { name: '快速粘贴', key: ['ctrl', 'shift'] },
      },
    })
    expect(page.savedShortcuts.quickPaste.key).toEqual(['ctrl', 'shift'])
    expect(editor.state.shown).toBe(false)
    expect(messages('info')).toEqual([
      '保存快速粘贴快捷键{"name":"快速粘贴","key":["ctrl","shift"]}',
      '快速粘贴快捷键已修改，重新注册',
    ])
  })

  test('a new wake-up combination frees the old one and is sent; search is only stored', async () => {
    const wake = await openEditor('wakeUpRoutine')
    await wake.press('k', 'KeyK', { ctrlKey: true, altKey: true })
    trail.length = 0
    await wake.editor.saveShortcut()
    expect(trail).toEqual(['free Alt+C', 'send update-open-window-key'])
    expect(storeValue('shortcutKeys.json', 'wakeUpRoutine')).toEqual({ name: '唤醒程序', key: ['ctrl', 'alt', 'k'] })

    const search = await openEditor('search')
    await search.press('s', 'KeyS', { altKey: true })
    trail.length = 0
    await search.editor.saveShortcut()
    expect(trail).toEqual([])
    expect(storeValue('shortcutKeys.json', 'search')).toEqual({ name: '搜索', key: ['alt', 's'] })
  })

  test('a failed save keeps the editor open and the stored combination committed', async () => {
    const { page, editor, press } = await openEditor('wakeUpRoutine')
    await press('k', 'KeyK', { ctrlKey: true, altKey: true })
    host.on('plugin:store|set', () => {
      throw 'the disk is full'
    })
    await editor.saveShortcut()
    expect(messages('error')).toEqual(['修改快捷键设置出错:the disk is full'])
    expect(said).toEqual(['saveFailedMsg'])
    expect(editor.state.shown).toBe(true)
    expect(page.savedShortcuts.wakeUpRoutine.key).toEqual(['alt', 'c'])
    expect(registered.has('Alt+C')).toBe(true)
    expect(page.isSavingSettings.value).toBe(false)
  })
})
