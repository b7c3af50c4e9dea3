import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import type { ClipboardItemRecord, TagRecord } from './records'

/**
 * SQL for an item's `tags_json`: the JSON array text of its tags (keys `id`, `name`, `color`,
 * `created_at`), NULL when it has none. With TAGPARAM only that tag is aggregated, as a tag filter
 * shows. Both arguments are fixed SQL fragments (a column, a placeholder), never user text.
 *
 * JSON cannot hold a BLOB, and one BLOB would fail the whole query: other programs share the
 * database, so names and colours are read as text, and a tag whose time is a BLOB is left out.
 */
export function tagAggregateSql(itemColumn: string, tagParam?: string): string {
  const onlyTag = tagParam ? ` AND t.id = ${tagParam}` : ''
  return (
    `(SELECT CASE WHEN COUNT(t.id) = 0 THEN NULL ELSE json_group_array(json_object(` +
    `'id', t.id, 'name', CAST(t.name AS TEXT), 'color', CAST(t.color AS TEXT), 'created_at', t.created_at)) END ` +
    `FROM item_tags it JOIN tags t ON t.id = it.tag_id ` +
    `WHERE it.item_id = ${itemColumn} AND typeof(t.created_at) <> 'blob'${onlyTag})`
  )
}

/** Adds `tags`, parsed from `tags_json`; a text that does not parse gives [] and a log line. */
export function withTags(row: ClipboardItemRecord): ClipboardItemRecord {
  let tags: TagRecord[] = []
  if (row.tags_json != null) {
    try {
      const parsed: unknown = JSON.parse(row.tags_json)
      if (!Array.isArray(parsed)) throw new Error('not a JSON array')
      tags = parsed as TagRecord[]
    } catch (err) {
      logError(`[数据库进程] 解析标签JSON失败，itemId:${row.id}:${errorText(err)}`)
    }
  }
  return { ...row, tags }
}
