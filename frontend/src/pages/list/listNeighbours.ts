import { ref } from 'vue'

// What the list page starts and stops for the update and plugin work. The update work has not
// landed yet, so its steps hold the places in the boot order: no update check runs.

/** Set when an automatic check finds a new version; the title bar then shows its badge. */
export const newVersionAvailable = ref(false)

export async function initUpdater(): Promise<void> {}

export function stopUpdater(): void {}

/** A check the user asked for (tray, menu). */
export async function checkForUpdates(_isManual: boolean): Promise<void> {}

export { initListPlugins, stopListPlugins } from './plugins/listPlugins'
