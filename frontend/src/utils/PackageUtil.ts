// What a file is: the predicates over the extension tables, the test for copied code, and the
// archive entries and tree the preview shows.
export {
  isArchiveFile,
  isAudioFile,
  isCodeFile,
  isExcelFile,
  isImageFile,
  isOfficeFile,
  isPdfFile,
  isPowerPointFile,
  isTextFile,
  isVideoFile,
  isWordFile,
} from './fileTypes'
export { isCodeText } from './codeText'
export { zipEntriesToArchiveEntries, type ZipEntryFields } from './zipEntries'
export { buildArchiveTree, FOLDER_GLYPH, type ArchiveEntry, type ArchiveTreeNode } from './archiveTree'
