import type { IconDefinition } from '@fortawesome/fontawesome-svg-core'
import { faFolderClosed, faImage } from '@fortawesome/free-regular-svg-icons'
import {
  faFileAudio,
  faFileCode,
  faFileLines,
  faFilePdf,
  faFileVideo,
  faFileWord,
  faFileZipper,
  faTable,
} from '@fortawesome/free-solid-svg-icons'
import {
  isArchiveFile,
  isAudioFile,
  isCodeFile,
  isExcelFile,
  isExecutableFile,
  isImageFile,
  isPdfFile,
  isPowerPointFile,
  isTextFile,
  isVideoFile,
  isWordFile,
} from '@/utils/fileTypes'

/** An icon of the icon set, or one of the program's own by name. */
export type TileIcon = IconDefinition | ['fas', string]

export type TilePicture =
  | { kind: 'missing'; icon: TileIcon }
  | { kind: 'thumbnail' }
  | { kind: 'icon'; icon: TileIcon }

const own = (name: string): TileIcon => ['fas', name]

// First match wins, after the missing, folder and thumbnail cases.
const BY_TYPE: [test: (name: string) => boolean, icon: TileIcon][] = [
  [isImageFile, faImage],
  [isVideoFile, faFileVideo],
  [isAudioFile, faFileAudio],
  [isWordFile, faFileWord],
  [isExcelFile, faTable],
  [isPowerPointFile, own('ppt')],
  [isPdfFile, faFilePdf],
  [isTextFile, faFileLines],
  [isExecutableFile, own('exe')],
  [isArchiveFile, faFileZipper],
  [isCodeFile, faFileCode],
]

/** What a file tile shows for NAME (the tile's path). */
export function tilePicture(name: string, isExist: boolean | undefined, isFolder: boolean | undefined, thumbnailVisible: boolean): TilePicture {
  if (!isExist) return { kind: 'missing', icon: own('no-file') }
  if (isFolder) return { kind: 'icon', icon: faFolderClosed }
  if (isImageFile(name) && thumbnailVisible) return { kind: 'thumbnail' }
  const match = BY_TYPE.find(([test]) => test(name))
  return { kind: 'icon', icon: match ? match[1] : own('unknown-file') }
}
