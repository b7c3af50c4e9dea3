import BetterSqlite3 from 'better-sqlite3'
import { STATEMENT_GIVEN_UP } from '../../src/host/sql'
import { FakeTransport } from './fakeTransport'

export type SqliteDatabase = BetterSqlite3.Database

/** One statement of a query in SQLite's numbered form, with the numbers it uses. */
export interface NumberedStatement {
  sql: string
  numbers: Set<number>
}

/**
 * Rewrites the host's placeholders into SQLite's numbered form: `$N` is the Nth value, and each `?`
 * takes the value after the highest number so far, as the host binds them. Quoted text, quoted
 * names and comments are left alone. Answers the statement and the numbers it uses, and the
 * statements one by one, as the host runs a query of several back to back.
 */
export function numberPlaceholders(query: string): NumberedStatement & { statements: NumberedStatement[] } {
  const numbers = new Set<number>()
  const statements: NumberedStatement[] = []
  let current: NumberedStatement = { sql: '', numbers: new Set() }
  let sql = ''
  let highest = 0
  let i = 0
  const put = (text: string) => {
    sql += text
    current.sql += text
  }
  const use = (n: number) => {
    numbers.add(n)
    current.numbers.add(n)
    highest = Math.max(highest, n)
    put(`?${n}`)
  }
  while (i < query.length) {
    const c = query[i]
    if (c === "'" || c === '"' || c === '`') {
      const end = query.indexOf(c, i + 1)
      const stop = end < 0 ? query.length : end + 1
      put(query.slice(i, stop))
      i = stop
    } else if (c === '-' && query[i + 1] === '-') {
      const end = query.indexOf('\n', i)
      const stop = end < 0 ? query.length : end
      put(query.slice(i, stop))
      i = stop
    } else if (c === '/' && query[i + 1] === '*') {
      const end = query.indexOf('*/', i + 2)
      const stop = end < 0 ? query.length : end + 2
      put(query.slice(i, stop))
      i = stop
    } else if (c === '$' && /\d/.test(query[i + 1] ?? '')) {
      let j = i + 1
      while (/\d/.test(query[j] ?? '')) j++
      use(Number(query.slice(i + 1, j)))
      i = j
    } else if (c === '?') {
      let j = i + 1
      while (/\d/.test(query[j] ?? '')) j++
      use(j > i + 1 ? Number(query.slice(i + 1, j)) : highest + 1)
      i = j
    } else if (c === ';' && insideTriggerBody(current.sql)) {
      put(c)
      i++
    } else if (c === ';') {
      sql += c
      if (current.sql.trim()) statements.push(current)
      current = { sql: '', numbers: new Set() }
      i++
    } else {
      put(c)
      i++
    }
  }
  if (current.sql.trim()) statements.push(current)
  return { sql, numbers, statements }
}

/** A trigger's body holds statements of its own: the ";" after its END ends it, as SQLite reads it. */
function insideTriggerBody(statement: string): boolean {
  return /^\s*CREATE\s+(TEMP\s+|TEMPORARY\s+)?TRIGGER\b/i.test(statement) && !/\bEND\s*$/i.test(statement)
}

/** A JSON value as the host binds it: integers as INTEGER, booleans as 1/0, objects as JSON text. */
function bindable(value: unknown): unknown {
  if (value === undefined || value === null) return null
  if (typeof value === 'boolean') return value ? 1 : 0
  if (typeof value === 'number') return Number.isSafeInteger(value) ? BigInt(value) : value
  if (typeof value === 'string') return value
  return JSON.stringify(value)
}

/** A row as the host answers it: NULL as null, blobs as arrays of bytes. */
function answerRow(row: Record<string, unknown>): Record<string, unknown> {
  for (const [key, value] of Object.entries(row)) {
    if (Buffer.isBuffer(value)) row[key] = [...value]
  }
  return row
}

function bindings(statement: NumberedStatement, values: unknown[]): Record<number, unknown> {
  const params: Record<number, unknown> = {}
  for (const n of statement.numbers) {
    if (n > values.length) throw `no value for parameter ${n} of ${values.length}`
    params[n] = bindable(values[n - 1])
  }
  return params
}

/**
 * The host binds each `$N` by its name, so a statement may leave numbers out (`$1, $2, $5`); SQLite's
 * `?5` would make `?3` and `?4` parameters of their own. Such a statement is numbered 1, 2, 3 here,
 * with its values.
 */
function withoutGaps(statement: NumberedStatement, values: unknown[]): { statement: NumberedStatement; values: unknown[] } {
  const used = [...statement.numbers].sort((a, b) => a - b)
  const highest = used[used.length - 1] ?? 0
  if (highest === used.length || highest > values.length) return { statement, values }
  const compact = new Map(used.map((n, i) => [n, i + 1]))
  return {
    statement: { sql: statement.sql.replace(/\?(\d+)/g, (_, n) => `?${compact.get(Number(n))}`), numbers: new Set(compact.values()) },
    values: used.map((n) => values[n - 1]),
  }
}

// Every statement of the query in turn, sharing the values: the rows of all of them, or the
// changes summed and the last insert's id. A query that fails leaves no transaction it began open.
function run(db: SqliteDatabase, args: Record<string, unknown>, answerRows: boolean): unknown {
  const values = (args.values as unknown[] | undefined) ?? []
  const rows: Record<string, unknown>[] = []
  const result = { rowsAffected: 0, lastInsertId: 0 }
  const wasInTransaction = db.inTransaction
  try {
    for (const numbered of numberPlaceholders(String(args.query)).statements) {
      const compact = withoutGaps(numbered, values)
      const params = bindings(compact.statement, compact.values)
      const statement = db.prepare(compact.statement.sql)
      if (statement.reader) {
        const read = (statement.all(params) as Record<string, unknown>[]).map(answerRow)
        if (answerRows) rows.push(...read)
      } else {
        const { changes, lastInsertRowid } = statement.run(params)
        result.rowsAffected += changes
        result.lastInsertId = Number(lastInsertRowid)
      }
    }
  } catch (err) {
    if (!wasInTransaction && db.inTransaction) db.exec('ROLLBACK')
    // The host answers the SQLite message as the error text.
    throw err instanceof Error ? err.message : String(err)
  }
  return answerRows ? rows : result
}

/**
 * Opens a SQLite database the way the host does: foreign keys on, and SQLite's defensive mode off
 * as it is by default (better-sqlite3 turns it on). FILE defaults to memory.
 */
export function openSqlite(file = ':memory:'): SqliteDatabase {
  const db = new BetterSqlite3(file)
  db.unsafeMode(true)
  db.pragma('foreign_keys = ON')
  return db
}

/** The host's SQL commands over DB: every "sqlite:NAME" shares the one connection. */
export function sqlHandlers(db: SqliteDatabase) {
  return {
    load: (args: Record<string, unknown>) => args.db,
    execute: (args: Record<string, unknown>) => run(db, args, false),
    select: (args: Record<string, unknown>) => run(db, args, true),
  }
}

/**
 * Answers plugin:sql|load, |execute and |select from DB, as the host's SQL service does, and
 * give_up_statements: a statement tagged with a key given up answers as given up. (Statements here
 * answer at once, so none is ever running when its key is given up.)
 */
export function serveSql(transport: FakeTransport, db: SqliteDatabase): FakeTransport {
  const sql = sqlHandlers(db)
  const givenUp = new Set<unknown>()
  const unlessGivenUp = (run: (args: Record<string, unknown>) => unknown) => (args: Record<string, unknown>) => {
    if (args.giveUpKey !== undefined && givenUp.has(args.giveUpKey)) throw STATEMENT_GIVEN_UP
    return run(args)
  }
  return transport
    .on('plugin:sql|load', sql.load)
    .on('plugin:sql|execute', unlessGivenUp(sql.execute))
    .on('plugin:sql|select', unlessGivenUp(sql.select))
    .on('plugin:sql|close', () => true)
    .on('give_up_statements', ({ key }) => void givenUp.add(key))
}

/** A fake transport whose SQL commands run on a fresh database. */
export function sqliteTransport(file?: string): { transport: FakeTransport; db: SqliteDatabase } {
  const db = openSqlite(file)
  return { transport: serveSql(new FakeTransport(), db), db }
}
