import { ref } from 'vue'

// What the list page starts and stops for the update and plugin work. Neither has landed yet, so
// these hold the places in the boot order: no update check runs and no plugin adds menu entries.

/** Set when an automatic check finds a new version; the title bar then shows its badge. */
export const newVersionAvailable = ref(false)

export async function initUpdater(): Promise<void> {}

export function stopUpdater(): void {}

/** A check the user asked for (tray, menu). */
export async function checkForUpdates(_isManual: boolean): Promise<void> {}

export async function initListPlugins(): Promise<void> {}

export function stopListPlugins(): void {}
