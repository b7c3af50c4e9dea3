import { invoke } from '@/host/core'
import { openUrl } from '@/host/opener'

/** Only texts that start with the scheme count; leading blanks make it ordinary text. */
export function isLink(text: string): boolean {
  return text.startsWith('http://') || text.startsWith('https://')
}

/**
 * The page's title, possibly empty; null for a text that is no link or a page without a title.
 * Rejects with the command's error text.
 */
export async function fetchPageTitle(url: string): Promise<string | null> {
  if (!isLink(url)) return null
  const title = await invoke<string>('fetch_page_title', { url })
  return title === 'NotFound' ? null : title
}

/** Opens the address with the system's default handler; answers whether one took it. Never rejects. */
export async function openLink(url: string): Promise<boolean> {
  try {
    await openUrl(url)
    return true
  } catch {
    return false
  }
}
