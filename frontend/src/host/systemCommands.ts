import { invoke } from './core'

// The program's own system commands; see src/commands/system/.

/** Whether the program runs with administrator rights (root here). */
export function checkAdmin(): Promise<boolean> {
  return invoke<boolean>('check_admin')
}

/** Asks the system to restart the computer now; rejects with "重启失败: " and the reason when it refuses. */
export async function restartComputer(): Promise<void> {
  await invoke<null>('restart_computer')
}

/**
 * Opens the file manager at the folder that holds PATH, with PATH selected. Rejects with
 * "Failed to run explorer" when the file manager fails, or with the system's text when none runs.
 * The path is not checked first.
 */
export async function openFolder(path: string): Promise<void> {
  await invoke<null>('open_folder', { path })
}
