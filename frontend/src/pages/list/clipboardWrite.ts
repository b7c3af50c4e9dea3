import { invoke } from '@/host/core'

// Copying history entries back to the clipboard through the native `write_to_clipboard`, which
// answers whether the clipboard was written. A rejected command reaches the caller.

export type ClipboardFormat = 'text' | 'image' | 'files'

function writeToClipboard(content: string, format: ClipboardFormat): Promise<boolean> {
  return invoke<boolean>('write_to_clipboard', { content, format })
}

/** Text-like rows as text, an image row as its file, anything else as its JSON list of paths. */
export function writeItemToClipboard(item: { type: string; content: string | null; file_path: string | null }): Promise<boolean> {
  switch (item.type) {
    case 'text':
    case 'code':
    case 'link':
      return writeToClipboard(item.content ?? '', 'text')
    case 'image':
      return writeToClipboard(item.file_path ?? '', 'image')
    default:
      return writeToClipboard(item.file_path ?? '', 'files')
  }
}

export function writeFilesToClipboard(paths: readonly string[]): Promise<boolean> {
  return writeToClipboard(JSON.stringify(paths), 'files')
}
