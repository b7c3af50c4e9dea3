// File extensions (lower case, no dot) and their types. No extension is a key of two tables.

type TypeTable = Readonly<Record<string, string>>

// Rows of several extensions sharing one type.
const table = (rows: [extensions: string, type: string][]): TypeTable =>
  Object.freeze(Object.fromEntries(rows.flatMap(([extensions, type]) => extensions.split(' ').map((e) => [e, type]))))

export const AUDIO_TYPES = table([
  ['mp3', 'audio/mpeg'],
  ['wav', 'audio/x-wav'],
  ['aac', 'audio/aac'],
  ['flac', 'audio/flac'],
  ['ogg', 'audio/ogg'],
  ['wma', 'audio/x-ms-wma'],
  ['aif aiff', 'audio/x-aiff'],
  ['mid midi', 'audio/x-midi'],
  ['amr', 'audio/amr'],
  ['m4a', 'audio/m4a'],
  ['opus', 'audio/opus'],
])

/** Extensions to the display name of their language (keys matched as written). */
export const CODE_LANGUAGES = table([
  ['c', 'C'],
  ['cpp cc cxx', 'C++'],
  ['h', 'C/C++ Header'],
  ['hpp', 'C++ Header'],
  ['java', 'Java'],
  ['jsp', 'JSP'],
  ['py', 'Python'],
  ['go golang', 'Go'],
  ['rs', 'Rust'],
  ['kt', 'Kotlin'],
  ['kts', 'Kotlin Script'],
  ['scala', 'Scala'],
  ['swift', 'Swift'],
  ['cs', 'C#'],
  ['html htm', 'HTML'],
  ['css', 'CSS'],
  ['js', 'JavaScript'],
  ['jsx', 'React JavaScript'],
  ['ts', 'TypeScript'],
  ['tsx', 'React TypeScript'],
  ['php', 'PHP'],
  ['sh', 'Shell Script'],
  ['bash', 'Bash Script'],
  ['pl', 'Perl'],
  ['rb', 'Ruby'],
  ['lua', 'Lua'],
  ['r', 'R'],
  ['json', 'JSON'],
  ['xml', 'XML'],
  ['yaml', 'YAML'],
  ['yml', 'YML'],
  ['toml', 'TOML'],
  ['ini', 'INI'],
  ['makefile mk mak make', 'Makefile'],
  ['cmake', 'CMake'],
  ['gradle', 'Gradle'],
  ['sql', 'SQL'],
  ['dos bat cmd', 'Batch Script'],
  ['nsh nsis', 'NSIS'],
  ['vbs vbscript', 'VBScript'],
])

export const IMAGE_TYPES = table([
  ['jpg jpeg', 'image/jpeg'],
  ['png', 'image/png'],
  ['gif', 'image/gif'],
  ['bmp', 'image/bmp'],
  ['webp', 'image/webp'],
  ['svg', 'image/svg+xml'],
])

export const ARCHIVE_TYPES = table([
  ['zip', 'application/zip'],
  ['rar', 'application/x-rar-compressed'],
  ['tar', 'application/x-tar'],
  ['gz', 'application/gzip'],
  ['7z', 'application/x-7z-compressed'],
])

export const TEXT_TYPES = table([
  ['txt text log env dockerignore gitignore conf config', 'text/plain'],
  ['csv', 'text/csv'],
  ['tsv', 'text/tab-separated-values'],
  ['rtf', 'text/rtf'],
  ['md markdown', 'text/markdown'],
])

export const VIDEO_TYPES = table([
  ['mp4', 'video/mp4'],
  ['avi', 'video/x-msvideo'],
  ['mov', 'video/quicktime'],
  ['wmv', 'video/x-ms-wmv'],
  ['flv', 'video/x-flv'],
  ['mkv', 'video/x-matroska'],
  ['webm', 'video/webm'],
  ['3gp', 'video/3gpp'],
  ['m4v', 'video/x-m4v'],
  ['mpg mpeg', 'video/mpeg'],
  ['ogv', 'video/ogg'],
  ['3g2', 'video/3gpp2'],
])

export const WORD_TYPES = table([
  ['doc dot', 'application/msword'],
  ['docx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'],
  ['dotx', 'application/vnd.openxmlformats-officedocument.wordprocessingml.template'],
  ['dotm', 'application/vnd.ms-word.template.macroEnabled.12'],
  ['docm', 'application/vnd.ms-word.document.macroEnabled.12'],
])

export const EXCEL_TYPES = table([
  ['xls xlt', 'application/vnd.ms-excel'],
  ['xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
  ['xltx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.template'],
  ['xlam', 'application/vnd.ms-excel.addin.macroEnabled.12'],
  ['xlsb', 'application/vnd.ms-excel.sheet.binary.macroEnabled.12'],
  ['xlsm', 'application/vnd.ms-excel.sheet.macroEnabled.12'],
  ['xltm', 'application/vnd.ms-excel.template.macroEnabled.12'],
  ['xlsxm xlsmx', 'application/vnd.ms-excel.mexcel'],
  ['xlsmm', 'application/vnd.ms-excel.mmexcel'],
])

export const POWERPOINT_TYPES = table([
  ['ppt pot', 'application/vnd.ms-powerpoint'],
  ['pptx', 'application/vnd.openxmlformats-officedocument.presentationml.presentation'],
  ['potx', 'application/vnd.openxmlformats-officedocument.presentationml.template'],
  ['potm', 'application/vnd.ms-powerpoint.template.macroEnabled.12'],
  ['ppam', 'application/vnd.ms-powerpoint.addin.macroEnabled.12'],
  ['pptm', 'application/vnd.ms-powerpoint.presentation.macroEnabled.12'],
  ['ppsx', 'application/vnd.openxmlformats-officedocument.presentationml.slideshow'],
  ['ppsm ppsmm', 'application/vnd.ms-powerpoint.slideshow.macroEnabled.12'],
])

export const PDF_TYPES = table([['pdf pdfa pdfx pdfua pdfox pdfoxa', 'application/pdf']])

export const OFFICE_TYPES: TypeTable = Object.freeze({ ...WORD_TYPES, ...EXCEL_TYPES, ...POWERPOINT_TYPES, ...PDF_TYPES })

/** Every type table; through it a code file's type is its language name ("JavaScript"). */
export const FILE_TYPES: TypeTable = Object.freeze({
  ...AUDIO_TYPES,
  ...CODE_LANGUAGES,
  ...IMAGE_TYPES,
  ...ARCHIVE_TYPES,
  ...TEXT_TYPES,
  ...VIDEO_TYPES,
  ...OFFICE_TYPES,
})

/** Not one of the file types: the list page shows its own icon for these. */
export const EXECUTABLE_TYPES = table([
  ['exe', 'application/x-msdownload'],
  ['msi', 'application/x-msi'],
  ['app', 'application/x-apple-application'],
  ['dmg', 'application/x-apple-diskimage'],
  ['pkg', 'application/x-newton-compatible-pkg'],
  ['deb', 'application/vnd.debian.binary-package'],
  ['rpm', 'application/x-rpm'],
  ['apk', 'application/vnd.android.package-archive'],
])
