import { computed, inject, reactive, ref, type InjectionKey, type Ref } from 'vue'
import type { LabelSection } from '@/services/locale'
import { CONSTANTS } from '@/services/settings/constants'
import { DEFAULT_SETTINGS, type SettingsValues } from '@/services/settings/settingsTable'
import { DEFAULT_SHORTCUTS, type ShortcutEntry, type ShortcutKey } from '@/services/shortcuts'

/** The settings window's sections, by their menu keys. */
export type SectionKey = (typeof CONSTANTS.MENU.OPTIONS)[number]['key']

export type ShortcutEntries = Record<ShortcutKey, ShortcutEntry>

/** What the clipboard-hotkey takeover knows of the system; loaded once per window, in the background. */
export interface SystemClipboardStatus {
  /** The stored wake-up combination is Super+V already. */
  keyIsWinV: boolean
  /** The system clipboard key exists in the registry stand-in. */
  registryPresent: boolean
  isAdmin: boolean
  /** Super+V cannot be registered: another program holds it. */
  winVTaken: boolean
  statusLoading: boolean
  statusLoaded: boolean
}

/** The message bar, as the sections use it: nearly every message of the window is an error message. */
export interface SettingsMessages {
  error(text: string): void
  success?(text: string): void
}

export interface SettingsPageDeps {
  message: SettingsMessages
  /** The window's `settings` label section; read at each use, so a language change shows at once. */
  labels: () => LabelSection
}

/**
 * The state every section shares. It lives as long as the window's page; the sections are made anew
 * each time they are shown, this state is not.
 */
export interface SettingsPageState {
  activeSettingsSection: Ref<SectionKey>
  /** A save is running: every saving control spins and takes no input. */
  isSavingSettings: Ref<boolean>
  /**
   * How many sections are reading their stored values. Until a section has read them it shows the
   * defaults, and a click would save over a value it has not seen, which the read would then put
   * back on screen: meanwhile the controls take no input either.
   */
  sectionReads: Ref<number>
  /** The controls spin and take no input: a save runs, or a section reads its values. */
  controlsBusy: Readonly<Ref<boolean>>
  /** The committed values: as last read from the store or last saved. */
  savedSettings: SettingsValues
  /** The values the controls are bound to. */
  editedSettings: SettingsValues
  savedShortcuts: ShortcutEntries
  /**
   * The edited shortcut entries. Until the shortcut section gives each copy entries of its own, both
   * copies hold the same entry records.
   */
  editedShortcuts: ShortcutEntries
  systemClipboard: SystemClipboardStatus
  message: SettingsMessages
  /** The text of a `pages.settings` key; empty while it is missing. */
  label(key: string): string
}

/** The settings record before any section has read the store: the defaults, window size 0 × 0. */
function initialSettings(): SettingsValues {
  return { ...DEFAULT_SETTINGS, windowWidth: 0, windowHeight: 0 }
}

function defaultShortcuts(): ShortcutEntries {
  const copy = (entry: Readonly<ShortcutEntry>): ShortcutEntry => ({ name: entry.name, key: [...entry.key] })
  return {
    search: copy(DEFAULT_SHORTCUTS.search),
    wakeUpRoutine: copy(DEFAULT_SHORTCUTS.wakeUpRoutine),
    quickPaste: copy(DEFAULT_SHORTCUTS.quickPaste),
  }
}

export function createSettingsPageState(deps: SettingsPageDeps): SettingsPageState {
  const savedShortcuts = reactive(defaultShortcuts())
  const isSavingSettings = ref(false)
  const sectionReads = ref(0)
  return {
    activeSettingsSection: ref<SectionKey>('general'),
    isSavingSettings,
    sectionReads,
    controlsBusy: computed(() => isSavingSettings.value || sectionReads.value > 0),
    savedSettings: reactive(initialSettings()),
    editedSettings: reactive(initialSettings()),
    savedShortcuts,
    // A shallow copy: the same three entry records.
    editedShortcuts: reactive({ ...savedShortcuts }),
    systemClipboard: reactive({
      keyIsWinV: false,
      registryPresent: false,
      isAdmin: false,
      winVTaken: false,
      statusLoading: true,
      statusLoaded: false,
    }),
    message: deps.message,
    label(key) {
      const text = deps.labels()[key]
      return typeof text === 'string' ? text : ''
    },
  }
}

export const SETTINGS_PAGE_STATE: InjectionKey<SettingsPageState> = Symbol('settings page state')

/** The page state, inside a section of the settings page. */
export function useSettingsPage(): SettingsPageState {
  const page = inject(SETTINGS_PAGE_STATE)
  if (!page) throw new Error('a settings section outside the settings page')
  return page
}
