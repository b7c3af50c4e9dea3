/** A `tags` row; `getAllTags` adds `stats`, the number of items bound to it. */
export interface TagRecord {
  id: number
  name: string
  color: string | null
  created_at: number
  stats?: number
}

export interface ItemTagRecord {
  item_id: number
  tag_id: number
}

/** A `clipboard_items` row; `searchItems` and `getItem` add the tag aggregate. */
export interface ClipboardItemRecord {
  id: number
  content: string | null
  link_title: string | null
  chars: number | null
  copy_time: number
  /**
   * Where the copy comes among the copies as they were made (see copyOrder.ts); 0 for the rows of
   * versions that ordered by copy_time alone.
   */
  copy_order?: number
  /** Read as true or false only: the host may answer a number or a boolean. */
  is_topped: number | boolean
  top_time: number | null
  type: string
  file_path: string | null
  tags_json?: string | null
  tags?: TagRecord[]
  /** Read with a content head: `content` holds only the head of a longer text. */
  content_cut?: number | boolean
}

/**
 * How rows are read for showing them: with HEADCHARS, `content` holds at most that many characters
 * and `content_cut` tells whether more were left out, so a huge text never crosses to the page whole.
 */
export interface RowReadOptions {
  headChars?: number
}

export interface PluginRecord {
  id: number
  plugin_id: string
  plugin_name: string
  version: string
  use_location: string
  platform: string
  url: string
  /** Read as true or false only. */
  enable: number | boolean
  description: string | null
  install_time: number | null
}

/** The fields `addPlugin` writes; `updatePlugin` also needs `id` and sets `install_time` itself. */
export type PluginFields = Pick<PluginRecord, 'plugin_id' | 'plugin_name' | 'version' | 'use_location' | 'platform' | 'url'> & {
  description?: string | null
  /** Milliseconds. */
  install_time?: number | null
}

/** Every field may be absent; a bound counts as set unless it is undefined or null. */
export interface SearchFilter {
  content?: string | null
  exactMatch?: boolean
  excludeText?: string | null
  selectTypes?: string[] | null
  minLength?: number | null
  maxLength?: number | null
  startDate?: number | null
  endDate?: number | null
  tagId?: number | null
  /** "length" sorts by `chars`, anything else by the order the copies were made in (`copy_order`, `copy_time`). */
  sortField?: string
  /** "asc" ascending, anything else descending. */
  sortOrder?: string
  lastItemId?: number | null
  /** The page just before this row instead (lastItemId is then not read). */
  firstItemId?: number | null
  pageSize?: number
}

export interface ItemPage {
  /**
   * Rows passing the filters in the whole history, not only this page; undefined when counting them
   * failed after the page was handed on.
   */
  total: number | undefined
  items: ClipboardItemRecord[]
}
