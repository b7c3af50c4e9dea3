import { invoke } from './core'

/**
 * Opens a mailto:, tel:, http: or https: address with the system's default handler; any other
 * address rejects with "Not allowed to open url " and the address.
 */
export async function openUrl(url: string | URL): Promise<void> {
  await invoke('plugin:opener|open_url', { url: url.toString() })
}

/** Shows the file manager with the item selected (or opens its folder); rejects for a missing item. */
export async function revealItemInDir(path: string): Promise<void> {
  await invoke('plugin:opener|reveal_item_in_dir', { path })
}
