import { invoke } from './core'

export interface QueryResult {
  /** Rows changed by the statement. */
  rowsAffected: number
  /** The rowid of the last inserted row. */
  lastInsertId: number
}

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

/** What a statement given up by `Database.giveUp` rejects with. */
export const STATEMENT_GIVEN_UP = 'the statement was given up'

/** Whether FAILURE is the answer of a statement its page gave up. */
export function wasGivenUp(failure: unknown): boolean {
  return failure === STATEMENT_GIVEN_UP || (failure instanceof Error && failure.message === STATEMENT_GIVEN_UP)
}

/**
 * A database served by the host, shared by every window: a pool of one writer and readers beside it,
 * so that one window's statements never wait for another's reads. This window's statements take
 * effect in the order it makes them.
 * Values are always bound ($1, $2, ... or ?), never spliced into the text: `$N` takes the Nth value,
 * a plain `?` the next one; booleans bind as 1 and 0, objects and arrays as their JSON text.
 * Rows come back keyed by column: NULL as null, numbers as numbers, text as strings, blobs as byte
 * arrays. Errors reject with SQLite's message. A name that is not loaded (or was closed by another
 * window) opens again on its next use, so a close never breaks the other windows.
 */
export default class Database {
  private constructor(
    readonly path: string,
    private readonly giveUpKey?: string,
  ) {}

  /** Opens "sqlite:NAME" in the program's data folder. */
  static async load(path: string): Promise<Database> {
    const name = await invoke<string>('plugin:sql|load', { db: path })
    return new Database(name)
  }

  /**
   * This window's statements tagged KEY (see `givingUpAs`) are not waited for any more: the one
   * running stops, and those still to run answer at once, each rejecting with STATEMENT_GIVEN_UP.
   * It goes ahead of the statements waiting, so it never waits for the one it gives up.
   */
  static giveUp(key: string): Promise<void> {
    return invoke<void>('give_up_statements', { key })
  }

  /** The same database, its statements tagged KEY, so that `Database.giveUp(KEY)` can stop them. */
  givingUpAs(key: string): Database {
    return new Database(this.path, key)
  }

  execute(query: string, values: unknown[] = []): Promise<QueryResult> {
    return invoke<QueryResult>('plugin:sql|execute', this.args(query, values))
  }

  select<T = Record<string, unknown>>(query: string, values: unknown[] = []): Promise<T> {
    return invoke<T>('plugin:sql|select', this.args(query, values))
  }

  private args(query: string, values: unknown[]): Record<string, unknown> {
    return this.giveUpKey === undefined ? { db: this.path, query, values } : { db: this.path, query, values, giveUpKey: this.giveUpKey }
  }

  close(): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db: this.path })
  }
}
