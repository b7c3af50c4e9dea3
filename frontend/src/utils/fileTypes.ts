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
