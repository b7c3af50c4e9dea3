import { invoke } from './core'

// The program's commands over the system clipboard key of the registry stand-in; see
// src/commands/regedit/. Each answers a boolean and never rejects for a failure of the registry.

/** Whether the system clipboard key exists. */
export function validClipboardRegedit(): Promise<boolean> {
  return invoke<boolean>('valid_clipboard_regedit')
}

/** Whether the backup of the system clipboard key exists. */
export function validClipboardBackupRegedit(): Promise<boolean> {
  return invoke<boolean>('valid_clipboard_backup_regedit')
}

/** Moves the system clipboard key aside to its backup; true when it was moved. */
export function backupClipboardRegedit(): Promise<boolean> {
  return invoke<boolean>('backup_clipboard_regedit')
}

/** Moves the backup back to the system clipboard key; true when it was moved. */
export function recoverClipboardRegedit(): Promise<boolean> {
  return invoke<boolean>('recover_clipboard_regedit')
}
