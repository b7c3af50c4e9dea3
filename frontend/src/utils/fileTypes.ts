import {
  ARCHIVE_TYPES,
  AUDIO_TYPES,
  CODE_LANGUAGES,
  EXCEL_TYPES,
  EXECUTABLE_TYPES,
  FILE_TYPES,
  IMAGE_TYPES,
  OFFICE_TYPES,
  PDF_TYPES,
  POWERPOINT_TYPES,
  TEXT_TYPES,
  VIDEO_TYPES,
  WORD_TYPES,
} from './fileTypeTables'

// A file's kind follows its extension: lower-cased for every lookup but the code-language ones.

export * from './fileTypeTables'

const OCTET_STREAM = 'application/octet-stream'
const PLAIN_TEXT_TYPES = ['text/plain', 'text/csv', 'text/tab-separated-values']

/** The text after the last "." of a name or path; the whole argument when it has none. */
export function fileExtension(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1)
}

// Own keys only, so that names like "a.constructor" are not found on the prototype.
export function hasType(table: Readonly<Record<string, string>>, extension: string): boolean {
  return Object.prototype.hasOwnProperty.call(table, extension)
}

function typeOf(table: Readonly<Record<string, string>>, name: string): string | undefined {
  const extension = fileExtension(name).toLowerCase()
  return hasType(table, extension) ? table[extension] : undefined
}

export function isImageFile(name: string): boolean {
  return name.includes('.') && hasType(IMAGE_TYPES, fileExtension(name).toLowerCase())
}

const ofType = (table: Readonly<Record<string, string>>) => (name: string) =>
  hasType(table, fileExtension(name).toLowerCase())

export const isVideoFile = ofType(VIDEO_TYPES)
export const isAudioFile = ofType(AUDIO_TYPES)
export const isWordFile = ofType(WORD_TYPES)
export const isExcelFile = ofType(EXCEL_TYPES)
export const isPowerPointFile = ofType(POWERPOINT_TYPES)
export const isPdfFile = ofType(PDF_TYPES)
export const isOfficeFile = ofType(OFFICE_TYPES)
export const isArchiveFile = ofType(ARCHIVE_TYPES)
export const isTextFile = ofType(TEXT_TYPES)
export const isExecutableFile = ofType(EXECUTABLE_TYPES)

/** Plain text, CSV and TSV: shown as text. */
export function isPlainTextFile(name: string): boolean {
  return PLAIN_TEXT_TYPES.includes(typeOf(TEXT_TYPES, name) ?? '')
}

export function isMarkdownFile(name: string): boolean {
  const lower = name.toLowerCase()
  return lower.endsWith('.md') || lower.endsWith('.markdown')
}

export function isRtfFile(name: string): boolean {
  return name.toLowerCase().endsWith('.rtf')
}

/** Code extensions are case-sensitive: "main.C" is not C. */
export function isCodeFile(name: string): boolean {
  return hasType(CODE_LANGUAGES, fileExtension(name))
}

/** The MIME type, or for code its language name; "application/octet-stream" for anything else. */
export function getMimeType(name: string): string {
  return typeOf(FILE_TYPES, name) ?? OCTET_STREAM
}

export function getVideoMimeType(name: string): string {
  return typeOf(VIDEO_TYPES, name) ?? OCTET_STREAM
}

export function getArchiveMimeType(name: string): string {
  return typeOf(ARCHIVE_TYPES, name) ?? ''
}

/** The extension as written, which the highlighter takes as a language name; "" for no code. */
export function getCodeLanguage(name: string): string {
  return isCodeFile(name) ? fileExtension(name) : ''
}
