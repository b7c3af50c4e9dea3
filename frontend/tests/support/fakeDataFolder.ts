// The program's data folder in memory, for the store files and customTheme.json. It stands in for
// '@/host/fs' (vi.mock('@/host/fs', () => import('../support/fakeDataFolder'))) and answers the
// store commands on a FakeTransport (serveStores), so what a store saves is what fs reads back.
// The state lives on globalThis so every copy of this module shares it.
import type { FakeTransport } from './fakeTransport'

export enum BaseDirectory {
  AppData = 14,
  AppLocalData = 15,
}

interface DataFolderState {
  files: Map<string, string>
  stores: Map<string, Record<string, unknown>>
  saves: string[]
  writes: string[]
}

const shared = globalThis as { __fakeDataFolder?: DataFolderState }
const state: DataFolderState = (shared.__fakeDataFolder ??= { files: new Map(), stores: new Map(), saves: [], writes: [] })

/** Files of the data folder by name, as text. */
export const files = state.files

/** The names of the stores saved, in order. */
export const saves = state.saves

/** The names of the files written through writeTextFile, in order. */
export const writes = state.writes

export function resetDataFolder(): void {
  state.files.clear()
  state.stores.clear()
  state.saves.length = 0
  state.writes.length = 0
}

/** The saved content of a JSON file of the data folder, parsed. */
export function savedJson(name: string): any {
  const text = state.files.get(name)
  return text === undefined ? undefined : JSON.parse(text)
}

function inDataFolder(path: string, options?: { baseDir?: BaseDirectory }): string {
  if (options?.baseDir !== BaseDirectory.AppData) throw new Error(`outside the data folder: ${path}`)
  return path
}

function read(path: string, options?: { baseDir?: BaseDirectory }): string {
  const text = state.files.get(inDataFolder(path, options))
  if (text === undefined) throw `failed to open file at path: ${path}`
  return text
}

export async function exists(path: string, options?: { baseDir?: BaseDirectory }): Promise<boolean> {
  return state.files.has(inDataFolder(path, options))
}

export async function readTextFile(path: string, options?: { baseDir?: BaseDirectory }): Promise<string> {
  return read(path, options)
}

export async function readFile(path: string, options?: { baseDir?: BaseDirectory }): Promise<Uint8Array> {
  return new TextEncoder().encode(read(path, options))
}

export async function writeTextFile(path: string, text: string, options?: { baseDir?: BaseDirectory }): Promise<void> {
  state.files.set(inDataFolder(path, options), text)
  state.writes.push(path)
}

export async function rename(
  oldPath: string,
  newPath: string,
  options?: { oldPathBaseDir?: BaseDirectory; newPathBaseDir?: BaseDirectory },
): Promise<void> {
  const text = read(oldPath, { baseDir: options?.oldPathBaseDir })
  state.files.set(inDataFolder(newPath, { baseDir: options?.newPathBaseDir }), text)
  state.files.delete(oldPath)
}

function loaded(path: string): Record<string, unknown> {
  const store = state.stores.get(path)
  if (!store) throw `store ${path} is not loaded`
  return store
}

/** The store commands of the host, over the files above. */
export function serveStores(transport: FakeTransport): void {
  transport
    .on('plugin:store|load', ({ path, options }) => {
      const name = path as string
      if (!state.stores.has(name)) {
        const text = state.files.get(name)
        const defaults = (options as { defaults?: Record<string, unknown> } | undefined)?.defaults ?? {}
        state.stores.set(name, text === undefined ? { ...defaults } : JSON.parse(text))
      }
      return name
    })
    .on('plugin:store|get', ({ path, key }) => {
      const store = loaded(path as string)
      const has = Object.prototype.hasOwnProperty.call(store, key as string)
      return [has ? store[key as string] : null, has]
    })
    .on('plugin:store|set', ({ path, key, value }) => {
      loaded(path as string)[key as string] = value
      return null
    })
    .on('plugin:store|has', ({ path, key }) => Object.prototype.hasOwnProperty.call(loaded(path as string), key as string))
    .on('plugin:store|keys', ({ path }) => Object.keys(loaded(path as string)))
    .on('plugin:store|save', ({ path }) => {
      state.files.set(path as string, JSON.stringify(loaded(path as string)))
      state.saves.push(path as string)
      return null
    })
}

/**
 * Holds the answers of the stores' reads until the returned function is called: the moment a
 * section still shows the defaults. Each read answers what the store held when it was made, as the
 * host answers a page's calls in their order.
 */
export function holdStoreReads(transport: FakeTransport): () => void {
  const get = transport.handler('plugin:store|get')
  let release!: () => void
  const released = new Promise<void>((resolve) => (release = resolve))
  transport.on('plugin:store|get', (args) => {
    const answer = get(args)
    return released.then(() => answer)
  })
  return release
}

/** The value a store holds now, saved or not. */
export function storeValue(name: string, key: string): unknown {
  return state.stores.get(name)?.[key]
}
