/** The address under which the host serves a local file (inside its asset scope). */
export function assetUrl(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path)
}
