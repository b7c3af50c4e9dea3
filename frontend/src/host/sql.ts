import { invoke } from './core'

export interface QueryResult {
  /** Rows changed by the statement. */
  rowsAffected: number
  /** The rowid of the last inserted row. */
  lastInsertId: number
}

/**
 * A database served by the host: one SQLite connection shared by every window.
 * Values are always bound ($1, $2, ... or ?), never spliced into the text: `$N` takes the Nth value,
 * a plain `?` the next one; booleans bind as 1 and 0, objects and arrays as their JSON text.
 * Rows come back keyed by column: NULL as null, numbers as numbers, text as strings, blobs as byte
 * arrays. Errors reject with SQLite's message. A name that is not loaded (or was closed by another
 * window) opens again on its next use, so a close never breaks the other windows.
 */
/** A data file whose name is a link to where there is no file (its disk not mounted). */
export interface DanglingDataLink {
  file: string
  target: string
}

const DANGLING_LINK = /^the file (.+) is a link to (.+), which does not exist; it was left as it is$/s

/**
 * The link and its target when FAILURE is the host's refusal of a database whose file is such a
 * link (the link stays as it is, and nothing is created where it leads); else undefined.
 */
export function danglingDataLink(failure: unknown): DanglingDataLink | undefined {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : ''
  const found = DANGLING_LINK.exec(text)
  return found ? { file: found[1], target: found[2] } : undefined
}

export default class Database {
  private constructor(readonly path: string) {}

  /** Opens "sqlite:NAME" in the program's data folder. */
  static async load(path: string): Promise<Database> {
    const name = await invoke<string>('plugin:sql|load', { db: path })
    return new Database(name)
  }

  execute(query: string, values: unknown[] = []): Promise<QueryResult> {
    return invoke<QueryResult>('plugin:sql|execute', { db: this.path, query, values })
  }

  select<T = Record<string, unknown>>(query: string, values: unknown[] = []): Promise<T> {
    return invoke<T>('plugin:sql|select', { db: this.path, query, values })
  }

  close(): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db: this.path })
  }
}
