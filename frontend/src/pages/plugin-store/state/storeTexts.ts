import { currentLanguage, fillPlaceholders, type PlaceholderValues } from '@/services/locale'

/** The window's message bar, as the operations use it. */
export interface StoreMessages {
  success(text: string): void
  warning(text: string): void
  error(text: string): void
}

/**
 * A label of the section `pluginStore` by its key ("installBtn", or "settings.loadFailed" for a
 * nested one), its placeholders filled at their first place; the empty text when it is missing.
 */
export function storeText(key: string, values: PlaceholderValues = {}): string {
  let label: unknown = currentLanguage.value.pages.pluginStore
  for (const part of key.split('.')) label = (label as Record<string, unknown> | undefined)?.[part]
  return fillPlaceholders(label, values)
}
