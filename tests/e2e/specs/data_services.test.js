import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn } from '../support/program.js'


describe('data services and languages', () => {
  let desktop
  let session
  let program
  let list
  let second

  before(async () => {
    desktop = await startDesktop()
    ;({ session, program, list } = desktop)
    await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'tags', url: '/tags' } })
    second = await program.page('/tags')
    await second.waitForFunction(() => !!window.__vellumine)
  })

  after(() => desktop?.stop())

  test('two windows see one store value', async () => {
    await invokeIn(list, 'plugin:store|load', { path: 'e2e.json' })
    await invokeIn(list, 'plugin:store|set', { path: 'e2e.json', key: 'theme', value: 'dark' })
    await invokeIn(second, 'plugin:store|load', { path: 'e2e.json' })
    assert.deepEqual(await invokeIn(second, 'plugin:store|get', { path: 'e2e.json', key: 'theme' }), ['dark', true])
  })

  test('two windows see one database row, and values stay data', async () => {
    const db = await invokeIn(list, 'plugin:sql|load', { db: 'sqlite:e2e.db' })
    assert.equal(db, 'sqlite:e2e.db')
    await invokeIn(list, 'plugin:sql|execute', { db, query: 'CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v TEXT)', values: [] })
    const inserted = await invokeIn(list, 'plugin:sql|execute', {
      db, query: 'INSERT INTO t (v) VALUES ($1)', values: ["50% of 'x'); DROP TABLE t; --"],
    })
    assert.equal(inserted.rowsAffected, 1)
    const rows = await invokeIn(second, 'plugin:sql|select', { db, query: 'SELECT id, v FROM t WHERE id = ?', values: [inserted.lastInsertId] })
    assert.deepEqual(rows, [{ id: inserted.lastInsertId, v: "50% of 'x'); DROP TABLE t; --" }])
  })

  test("a page's readDir lists what the test put in a folder", async () => {
    const folder = join(session.root, 'listing')
    mkdirSync(join(folder, 'sub'), { recursive: true })
    writeFileSync(join(folder, 'a.txt'), 'a')
    writeFileSync(join(folder, 'b.png'), 'b')
    const entries = await invokeIn(list, 'plugin:fs|read_dir', { path: folder })
    const names = entries.map((entry) => [entry.name, entry.isDirectory]).sort()
    assert.deepEqual(names, [['a.txt', false], ['b.png', false], ['sub', true]])
  })

  test('the locale commands answer the loaded languages and refuse unknown pages', async () => {
    const locales = JSON.parse(await invokeIn(list, 'get_locales'))
    assert.deepEqual(locales.map((l) => l.id).sort(), ['enUS', 'zhCN'])
    assert.equal(await invokeIn(list, 'get_ui_locale'), 'zhCN')
    const listSection = JSON.parse(await invokeIn(list, 'get_page_locale', { page: 'list' }))
    assert.equal(typeof listSection, 'object')
    assert.ok(Object.keys(listSection).length > 0)
    assert.deepEqual(await invokeIn(list, 'get_page_locale', { page: 'nowhere' }), { error: "页面 'nowhere' 不存在" })
    assert.deepEqual(await invokeIn(list, 'get_page_locale', {}),
      { error: 'invalid args `page` for command `get_page_locale`: command get_page_locale missing required key page' })
  })
})
