import { invoke } from '@/host/core'
import { getCurrentWindow } from '@/host/window'
import { useListFixedListenStore } from '@/stores/listFixedListen'
import { searchBoxVisible } from './listState'
import { toggleSearch } from './searchToggle'

/**
 * Hides the main window unless it is pinned, closing the search box first. The host is told the
 * program hid it, so the tray click that took the focus away does not show it again.
 */
export async function hideMainWindow(): Promise<void> {
  if (useListFixedListenStore().state) return
  if (searchBoxVisible.value) void toggleSearch().catch(() => undefined)
  await getCurrentWindow().hide()
  await invoke('hide_win_msg')
}
