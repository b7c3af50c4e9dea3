import { computed } from 'vue'
import { currentLanguage } from '@/services/locale'

/** The window's texts of the section `preview`; a missing one reads as empty. */
export function usePreviewLabels() {
  const section = computed(() => (currentLanguage.value.pages.preview ?? {}) as Record<string, unknown>)
  return (key: string) => {
    const text = section.value[key]
    return typeof text === 'string' ? text : ''
  }
}
