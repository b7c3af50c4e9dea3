import { BaseDirectory, exists, readFile } from '@/host/fs'
import { load, type Store } from '@/host/store'
import { logInfo } from '@/utils/quietLog'
import { SHORTCUT_KEYS } from '../settings/constants'
import { utf8Decoder } from '../settings/environment'

/** A stored shortcut: its display name and its key names, modifiers first (ctrl, shift, alt, meta). */
export interface ShortcutEntry {
  name: string
  key: string[]
}

export type ShortcutKey = (typeof SHORTCUT_KEYS)[keyof typeof SHORTCUT_KEYS]

export const SHORTCUT_FILE = 'shortcutKeys.json'

/** The quick-paste entry holds modifiers only; each of the nine shortcuts appends a digit 1 to 9. */
export const DEFAULT_SHORTCUTS: Readonly<Record<ShortcutKey, Readonly<ShortcutEntry>>> = {
  search: { name: '搜索', key: ['ctrl', 'f'] },
  wakeUpRoutine: { name: '唤醒程序', key: ['alt', 'c'] },
  quickPaste: { name: '快速粘贴', key: ['ctrl', 'alt'] },
}

const SETTER_LOG_TEXTS: Record<ShortcutKey, string> = {
  search: '保存搜索快捷键',
  wakeUpRoutine: '保存唤醒程序快捷键',
  quickPaste: '保存快速粘贴快捷键',
}

function shortcutStore(): Promise<Store> {
  return load(SHORTCUT_FILE, { defaults: {}, autoSave: true })
}

function defaultEntry(key: ShortcutKey): ShortcutEntry {
  const entry = DEFAULT_SHORTCUTS[key]
  return { name: entry.name, key: [...entry.key] }
}

function getter(key: ShortcutKey): () => Promise<ShortcutEntry> {
  return async () => {
    const stored = await (await shortcutStore()).get<ShortcutEntry>(key)
    return stored ? stored : defaultEntry(key)
  }
}

function setter(key: ShortcutKey): (entry: ShortcutEntry) => Promise<void> {
  return async (entry) => {
    logInfo(SETTER_LOG_TEXTS[key] + JSON.stringify(entry))
    await (await shortcutStore()).set(key, entry)
  }
}

export const getSearchShortcut = getter('search')
export const getWakeUpRoutineShortcut = getter('wakeUpRoutine')
export const getQuickPasteShortcut = getter('quickPaste')
export const setSearchShortcut = setter('search')
export const setWakeUpRoutineShortcut = setter('wakeUpRoutine')
export const setQuickPasteShortcut = setter('quickPaste')

const SHORTCUT_ORDER: ShortcutKey[] = [SHORTCUT_KEYS.SEARCH, SHORTCUT_KEYS.WAKE_UP_ROUTINE, SHORTCUT_KEYS.QUICK_PASTE]

/** Writes the default of every shortcut the file does not mention yet; stored entries stay. */
export async function initShortcutKeys(): Promise<void> {
  logInfo('初始化用户快捷键配置')
  const fileExists = await exists(SHORTCUT_FILE, { baseDir: BaseDirectory.AppData })
  const store = await shortcutStore()
  // A plain search of the file's text, as for settings.json; a new file holds nothing yet.
  const text = fileExists ? utf8Decoder.decode(await readFile(SHORTCUT_FILE, { baseDir: BaseDirectory.AppData })) : ''
  for (const key of SHORTCUT_ORDER) {
    if (!text.includes(key)) await store.set(key, defaultEntry(key))
  }
  await store.save()
}
