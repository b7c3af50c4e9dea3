import { existsSync, readdirSync, statSync } from 'node:fs'
import { vi } from 'vitest'
import { freshHistory } from '../../support/historyHarness'
import { resetDataFolder, serveStores } from '../../support/fakeDataFolder'

// Fresh list-window modules over a fresh SQLite history. The test file mocks '@/host/log' itself.
// The host's file checks answer from the real file system, and what would go on the clipboard
// is recorded instead.

export const LIST_LABELS = {
  bindSuccessMsg: 'bound',
  unBindSuccessMsg: 'unbound',
  deleteSuccessMsg: 'deleted',
  copySuccessMsg: 'copied',
  copyFailedMsg: 'copy failed',
  fileNotExistCopyFailedMsg: 'file missing',
  initFailedHint: 'start failed',
  saveItemFailedMsg: 'not saved',
  settingsResetMsg: 'settings reset, kept as {file}',
  settingsTooLargeMsg: 'settings too large, kept as {file}',
  settingsLeftAloneMsg: 'settings {file} left alone',
  registerOpenWindowShortcutKeysErrorHint: 'wake {keys} taken',
  registerQuickPasteShortcutKeysErrorHint: 'paste {keys} taken',
  menu: { clearDataSuccessMsg: 'cleared', clearDataFailedMsg: 'clear failed' },
}

export function messageBar() {
  const shown: { kind: 'success' | 'error'; text: string }[] = []
  const bar = {
    success: (text: string) => void shown.push({ kind: 'success', text }),
    error: (text: string) => void shown.push({ kind: 'error', text }),
  }
  return { bar: bar as never, shown }
}

export async function freshList(options: Parameters<typeof freshHistory>[0] = {}) {
  const harness = await freshHistory(options)
  resetDataFolder()
  serveStores(harness.transport)
  const clipboard: { content: unknown; format: unknown }[] = []
  let clipboardAnswer = true
  harness.transport
    .on('plugin:fs|exists', ({ path }) => existsSync(String(path)))
    .on('check_paths_exist', ({ paths }) => (paths as unknown[]).map((path) => (typeof path === 'string' ? existsSync(path) : null)))
    .on('plugin:fs|read_dir', ({ path }) => {
      if (!statSync(String(path)).isDirectory()) throw `not a folder: ${path}`
      return readdirSync(String(path)).map((name) => ({ name, isFile: false, isDirectory: false, isSymlink: false }))
    })
    .on('write_to_clipboard', ({ content, format }) => {
      clipboard.push({ content, format })
      return clipboardAnswer
    })
    .on('deliver_clipboard_changes', () => 0)
  const { setActivePinia, createPinia } = await import('pinia')
  setActivePinia(createPinia())
  const locale = await import('@/services/locale')
  locale.currentLanguage.value.pages.list = structuredClone(LIST_LABELS)
  const state = await import('@/pages/list/state')
  return {
    ...harness,
    state,
    language: locale.currentLanguage,
    clipboard,
    answerClipboard: (answer: boolean) => {
      clipboardAnswer = answer
    },
  }
}

/** Lets every pending promise chain and zero-delay timer run (with fake timers installed). */
export async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms)
  for (let i = 0; i < 5; i++) await Promise.resolve()
}
