import { describe, expect, test } from 'vitest'
import { FakeTransport } from './fakeTransport'
import { numberPlaceholders, serveSql, openSqlite } from './sqliteTransport'

// The helper every data-layer test stands on must bind as the host does.
describe('sqliteTransport', () => {
  test.each([
    ['$N as numbered', 'SELECT $2, $1', 'SELECT ?2, ?1'],
    ['? after the highest number so far', 'SELECT ?, $3, ?', 'SELECT ?1, ?3, ?4'],
    ['quoted text, names and comments untouched', `SELECT '$1 ?', "a$1" -- $2 ?\n, /* ? */ $1`, `SELECT '$1 ?', "a$1" -- $2 ?\n, /* ? */ ?1`],
    ['an escaped quote inside text', "SELECT 'it''s ?', ?", "SELECT 'it''s ?', ?1"],
  ])('%s', (_name, query, sql) => {
    expect(numberPlaceholders(query).sql).toBe(sql)
  })

  test('values bind by number; booleans, NULL and errors come back as from the host', async () => {
    const transport = serveSql(new FakeTransport(), openSqlite())
    await transport.invoke('plugin:sql|execute', { db: 'x', query: 'CREATE TABLE t (a INTEGER, b TEXT)', values: [] })
    const inserted = await transport.invoke('plugin:sql|execute', { db: 'x', query: 'INSERT INTO t VALUES ($2, $1)', values: ["'; --", true] })
    expect(inserted).toEqual({ rowsAffected: 1, lastInsertId: 1 })
    await transport.invoke('plugin:sql|execute', { db: 'x', query: 'INSERT INTO t VALUES (?, ?)', values: [null, undefined] })
    const rows = await transport.invoke('plugin:sql|select', { db: 'x', query: 'SELECT a, typeof(a) AS kind, b FROM t ORDER BY rowid', values: [] })
    expect(rows).toEqual([
      { a: 1, kind: 'integer', b: "'; --" },
      { a: null, kind: 'null', b: null },
    ])
    await expect(transport.invoke('plugin:sql|select', { db: 'x', query: 'SELECT * FROM missing', values: [] })).rejects.toBe(
      'no such table: missing',
    )
  })
})
