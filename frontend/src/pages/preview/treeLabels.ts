import { h } from 'vue'
import { themeColors } from '@/services/theme/themeRuntime'

/** A count after a tree node's name, in the theme's hint colour. */
export function countLabel(text: string) {
  return h('span', { class: 'count-label', style: { color: themeColors.value.universal.textHint } }, text)
}
