import { invoke } from './core'

/**
 * Key-value store files (settings.json, run.json, ...) kept by the host: one instance per file,
 * shared by every window and by native code, so a value one window writes is what the next read
 * in any window sees. A relative path lies in the program's data folder.
 *
 * Wire format (every command names its store by the path given to `load`):
 *   plugin:store|load      { path, options?: { defaults?, autoSave? } } -> path
 *   plugin:store|get_store { path } -> path, or null when the file is not loaded
 *   plugin:store|get       { path, key } -> [value, exists]
 *   plugin:store|set       { path, key, value } -> null
 *   plugin:store|has       { path, key } -> boolean
 *   plugin:store|delete    { path, key } -> boolean (whether the key was there)
 *   plugin:store|keys | values | entries | length | clear | reset | reload | save   { path }
 * Any command but `load` and `get_store` on a path that was not loaded fails with
 * "store PATH is not loaded".
 *   take_settings_file_notice {} -> why settings.json did not load ({ kind, file }), or null
 * A set or save that would make a file larger (64 MiB) or nest deeper (256 levels, the file's own
 * object counted) than the store loads fails and changes nothing.
 */

export interface StoreOptions {
  /** What the store holds before the file's own keys; `reset` returns to it. */
  defaults?: Record<string, unknown>
  /**
   * Save shortly after each change: true (the default) waits 100 ms after the last change, a number
   * that many milliseconds, false only on `save`. The host also saves what is left when it exits.
   */
  autoSave?: boolean | number
}

export class Store {
  private constructor(readonly path: string) {}

  /**
   * Opens the file, creating the store on first use. A file that is open already is answered as it
   * is, and then `options` are not applied. A file that does not parse is kept aside by the host
   * and the store starts with the defaults.
   */
  static async load(path: string, options?: StoreOptions): Promise<Store> {
    const args: Record<string, unknown> = { path }
    if (options) args.options = options
    return new Store(await invoke<string>('plugin:store|load', args))
  }

  /** The stored value; undefined when the key is missing (a stored null stays null). */
  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { path: this.path, key })
    return exists ? value : undefined
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke('plugin:store|set', { path: this.path, key, value })
  }

  has(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|has', { path: this.path, key })
  }

  /** Answers whether the key was there. */
  delete(key: string): Promise<boolean> {
    return invoke<boolean>('plugin:store|delete', { path: this.path, key })
  }

  keys(): Promise<string[]> {
    return invoke<string[]>('plugin:store|keys', { path: this.path })
  }

  values<T = unknown>(): Promise<T[]> {
    return invoke<T[]>('plugin:store|values', { path: this.path })
  }

  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke<[string, T][]>('plugin:store|entries', { path: this.path })
  }

  length(): Promise<number> {
    return invoke<number>('plugin:store|length', { path: this.path })
  }

  /** Removes every key. */
  async clear(): Promise<void> {
    await invoke('plugin:store|clear', { path: this.path })
  }

  /** Back to the defaults given at load (empty when there were none). */
  async reset(): Promise<void> {
    await invoke('plugin:store|reset', { path: this.path })
  }

  /** Reads the file again; changes not yet saved are dropped. */
  async reload(): Promise<void> {
    await invoke('plugin:store|reload', { path: this.path })
  }

  /** Writes the file now. */
  async save(): Promise<void> {
    await invoke('plugin:store|save', { path: this.path })
  }
}

export function load(path: string, options?: StoreOptions): Promise<Store> {
  return Store.load(path, options)
}

/**
 * Why settings.json did not load, and the settings in use are the defaults:
 * - `damaged`: it did not parse and was kept aside as `file`;
 * - `tooLarge`: it was larger than the store allows and was kept aside as `file`;
 * - `leftAlone`: `file`, the settings file (a link followed), is no file the store can use (a
 *   folder, a pipe, a device): it was left as it is, and changes are not saved;
 * - `danglingLink`: `file`, the settings path itself, is a link to `target`, where there is no
 *   file: the same.
 */
export interface SettingsFileNotice {
  kind: 'damaged' | 'tooLarge' | 'leftAlone' | 'danglingLink'
  file: string
  target?: string
}

/** Answered once each time the file does not load; null when it loaded. */
export function takeSettingsFileNotice(): Promise<SettingsFileNotice | null> {
  return invoke<SettingsFileNotice | null>('take_settings_file_notice')
}
