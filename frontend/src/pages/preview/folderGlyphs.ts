import { FOLDER_GLYPH } from '@/utils/archiveTree'

export const OPEN_FOLDER_GLYPH = '📂'

/** The tree's report of an expanded or collapsed node, as the component kit gives it. */
export interface ExpandMeta {
  node: object | null
  action: string
}

/** An opened folder shows the open glyph until it closes again. */
export function updateFolderIcon(meta: ExpandMeta): void {
  if (!meta.node || (meta.action !== 'expand' && meta.action !== 'collapse')) return
  ;(meta.node as { prefix?: string }).prefix = meta.action === 'expand' ? OPEN_FOLDER_GLYPH : FOLDER_GLYPH
}
