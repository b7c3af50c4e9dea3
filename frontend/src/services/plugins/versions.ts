/**
 * Compares dot-separated version texts part by part from the left: 1 when A is greater at the first
 * difference, -1 when smaller, 0 when none. A missing part, or one that is not a number ("0-beta"),
 * counts as 0, so 1.2 equals 1.2.0.
 */
export function compareVersions(a: string, b: string): number {
  const partsOf = (version: string) =>
    String(version)
      .split('.')
      .map((part) => Number(part))
  const left = partsOf(a)
  const right = partsOf(b)
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = Number.isNaN(left[i]) ? 0 : (left[i] ?? 0)
    const y = Number.isNaN(right[i]) ? 0 : (right[i] ?? 0)
    if (x !== y) return x > y ? 1 : -1
  }
  return 0
}
