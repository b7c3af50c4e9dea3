/** Image extensions (lower case, no dot) and their MIME types. */
export const IMAGE_TYPES: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  bmp: 'image/bmp',
  webp: 'image/webp',
  svg: 'image/svg+xml',
}

/** The text after the last "." of a name or path; the whole argument when it has none. */
export function fileExtension(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1)
}

// Own keys only, so that names like "a.constructor" are not found on the prototype.
export function hasType(table: Readonly<Record<string, string>>, extension: string): boolean {
  return Object.prototype.hasOwnProperty.call(table, extension)
}

export function isImageFile(name: string): boolean {
  return name.includes('.') && hasType(IMAGE_TYPES, fileExtension(name).toLowerCase())
}

// Tables keyed by extension, lower case without the dot (code keys are matched as written).
const keys = (names: string): Readonly<Record<string, string>> =>
  Object.freeze(Object.fromEntries(names.split(' ').map((name) => [name, name])))

export const VIDEO_TYPES = keys('mp4 avi mov wmv flv mkv webm 3gp m4v mpg mpeg ogv 3g2')
export const AUDIO_TYPES = keys('mp3 wav aac flac ogg wma aif aiff mid midi amr m4a opus')
export const WORD_TYPES = keys('doc docx dot dotx dotm docm')
export const EXCEL_TYPES = keys('xls xlsx xlt xltx xlam xlsb xlsm xltm xlsxm xlsmx xlsmm')
export const POWERPOINT_TYPES = keys('ppt pptx pot potx potm ppam pptm ppsx ppsm ppsmm')
export const PDF_TYPES = keys('pdf pdfa pdfx pdfua pdfox pdfoxa')
export const ARCHIVE_TYPES = keys('zip rar tar gz 7z')
export const TEXT_TYPES = keys('txt text log csv tsv env dockerignore gitignore conf config rtf md markdown')
export const EXECUTABLE_TYPES = keys('exe msi app dmg pkg deb rpm apk')
export const CODE_LANGUAGES = keys(
  'c cpp cc cxx h hpp java jsp py go golang rs kt kts scala swift cs html htm css js jsx ts tsx php sh bash pl rb ' +
    'lua r json xml yaml yml toml ini makefile mk mak make cmake gradle sql dos bat cmd nsh nsis vbs vbscript',
)

const ofType = (table: Readonly<Record<string, string>>) => (name: string) =>
  hasType(table, fileExtension(name).toLowerCase())

export const isVideoFile = ofType(VIDEO_TYPES)
export const isAudioFile = ofType(AUDIO_TYPES)
export const isWordFile = ofType(WORD_TYPES)
export const isExcelFile = ofType(EXCEL_TYPES)
export const isPowerPointFile = ofType(POWERPOINT_TYPES)
export const isPdfFile = ofType(PDF_TYPES)
export const isArchiveFile = ofType(ARCHIVE_TYPES)
export const isTextFile = ofType(TEXT_TYPES)
export const isExecutableFile = ofType(EXECUTABLE_TYPES)

/** Code extensions are case-sensitive: "main.C" is not C. */
export function isCodeFile(name: string): boolean {
  return hasType(CODE_LANGUAGES, fileExtension(name))
}
