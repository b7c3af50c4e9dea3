import type { LocaleRuntime } from './localeRuntime'

/** Window options as the window service takes them; only the label and title matter here. */
export interface TitledWindowOptions {
  label: string
  title?: string
}

/**
 * An opener's locale step: loads the target window's section into this window, then opens or
 * focuses the window titled by that section's `title`. When the section cannot be loaded, no
 * window is created or shown and the failure goes to the caller.
 */
export async function openWithSectionTitle<T extends TitledWindowOptions>(
  runtime: Pick<LocaleRuntime, 'currentLanguage' | 'loadPageLocale'>,
  options: T,
  createOrFocusWindow: (options: T) => Promise<unknown>,
): Promise<void> {
  await runtime.loadPageLocale(options.label)
  const title = runtime.currentLanguage.value.pages[options.label]?.title
  await createOrFocusWindow(typeof title === 'string' ? { ...options, title } : options)
}
