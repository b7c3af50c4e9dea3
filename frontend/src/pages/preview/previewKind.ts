import {
  isArchiveFile,
  isAudioFile,
  isCodeFile,
  isImageFile,
  isOfficeFile,
  isTextFile,
  isVideoFile,
} from '@/utils/fileTypes'

export type PreviewKind = 'folder' | 'image' | 'video' | 'audio' | 'code' | 'office' | 'text' | 'archive' | 'unknown'

// The first rule that holds picks the viewer; a folder is a folder whatever its name.
const FILE_RULES: readonly [PreviewKind, (path: string) => boolean][] = [
  ['image', isImageFile],
  ['video', isVideoFile],
  ['audio', isAudioFile],
  ['code', isCodeFile],
  ['office', isOfficeFile],
  ['text', isTextFile],
  ['archive', isArchiveFile],
]

export function previewKind(filePath: string, isFolder: boolean): PreviewKind {
  if (isFolder) return 'folder'
  return FILE_RULES.find(([, test]) => test(filePath))?.[0] ?? 'unknown'
}

/** Archives are listed only below this size (1 GiB). */
export const ARCHIVE_PREVIEW_LIMIT = 1024 * 1024 * 1024

/** Code and text are read only below this size (10 MiB). */
export const TEXT_PREVIEW_LIMIT = 10 * 1024 * 1024

/**
 * The deepest folder nesting the archive tree draws. The component kit's tree walks its data
 * recursively and runs out of stack at about 1,900 levels here; past this bound the viewer says
 * so instead of drawing an empty area.
 */
export const ARCHIVE_TREE_DEPTH_LIMIT = 1000
