import { invoke } from './core'

/** Ends the program with `code` once the host has answered. */
export async function exit(code = 0): Promise<void> {
  await invoke('plugin:process|exit', { code })
}

/** Starts the program again with its arguments and ends this instance. */
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart')
}
