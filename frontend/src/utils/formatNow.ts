const two = (n: number) => String(n).padStart(2, '0')

/** The local time as YYYY-MM-DD HH:MM:SS on the 24-hour clock. */
export function formatNow(now: Date = new Date()): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`
  return `${date} ${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`
}
