import { currentLanguage, fillPlaceholders, type PlaceholderValues } from '@/services/locale'

/** The window's message bar, as the operations use it. */
export interface StoreMessages {
  success(text: string): void
  warning(text: string): void
  error(text: string): void
}

/** A label of the section `pluginStore`, its placeholders filled at their first place. */
export function storeText(key: string, values: PlaceholderValues = {}): string {
  return fillPlaceholders(currentLanguage.value.pages.pluginStore?.[key], values)
}
