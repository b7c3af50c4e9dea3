import { invoke } from './core'

export interface DialogFilter {
  name: string
  /** Without the dot: ["zip"], ["vlth"]. */
  extensions: string[]
}

export interface OpenDialogOptions {
  title?: string
  /** A folder to start in, or a file to start with. */
  defaultPath?: string
  filters?: DialogFilter[]
  multiple?: boolean
  directory?: boolean
  canCreateDirectories?: boolean
}

export interface SaveDialogOptions {
  title?: string
  /** A folder, a file, or a bare name ("customTheme"); the first filter's extension is added when none is typed. */
  defaultPath?: string
  filters?: DialogFilter[]
  canCreateDirectories?: boolean
}

export type MessageKind = 'info' | 'warning' | 'error'

export interface MessageDialogOptions {
  title?: string
  kind?: MessageKind
  /** The text of the first button (Ok, or Yes for ask). */
  okLabel?: string
}

export interface ConfirmDialogOptions extends MessageDialogOptions {
  /** The text of the second button (Cancel, or No for ask). */
  cancelLabel?: string
}

export type MessageButtons = 'Ok' | 'OkCancel' | 'YesNo'
export type MessageAnswer = 'Ok' | 'Cancel' | 'Yes' | 'No'

type OpenAnswer<T extends OpenDialogOptions> = T['multiple'] extends true ? string[] | null : string | null

/** Chooses files or a folder; null when cancelled, an array when `multiple` is set. */
export function open<T extends OpenDialogOptions>(options: T = {} as T): Promise<OpenAnswer<T>> {
  return invoke<OpenAnswer<T>>('plugin:dialog|open', { options })
}

/** Chooses where to save; null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options })
}

function showMessage(
  message: string,
  options: string | ConfirmDialogOptions | undefined,
  buttons: MessageButtons,
): Promise<MessageAnswer> {
  const given = typeof options === 'string' ? { title: options } : (options ?? {})
  return invoke<MessageAnswer>('plugin:dialog|message', { message, buttons, ...given })
}

/** A message with one button; answers "Ok" however it was closed. */
export function message(message: string, options?: string | MessageDialogOptions): Promise<MessageAnswer> {
  return showMessage(message, options, 'Ok')
}

/** A Yes/No question: true for Yes. */
export async function ask(message: string, options?: string | ConfirmDialogOptions): Promise<boolean> {
  return (await showMessage(message, options, 'YesNo')) === 'Yes'
}

/** An Ok/Cancel question: true for Ok. */
export async function confirm(message: string, options?: string | ConfirmDialogOptions): Promise<boolean> {
  return (await showMessage(message, options, 'OkCancel')) === 'Ok'
}
