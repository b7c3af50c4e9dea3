import { ClipboardDB } from '@/services/database/ClipboardDB'

// What plugin code reads of a history entry, by the id the plugin view's address carries.

/** The entry's `content`; nothing when there is no such entry. */
export async function getItemContent(itemId: number): Promise<string | null | undefined> {
  return (await (await ClipboardDB.getInstance()).getItem(itemId))?.content
}

/** The entry's `file_path` (an image's path, a file entry's JSON list of paths); nothing when there is no such entry. */
export async function getItemFilePath(itemId: number): Promise<string | null | undefined> {
  return (await (await ClipboardDB.getInstance()).getItem(itemId))?.file_path
}
