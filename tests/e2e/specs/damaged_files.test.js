// Damaged files and values in the user's data folder: the program must start and keep working.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startSession } from '../support/session.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const DB = 'sqlite:clipboard.db'

const cardTexts = (page) => page.$$eval('.clipboard-card .card-body', (all) => all.map((body) => body.textContent.trim()))
const messages = (page) => page.$$eval('.n-message__content', (all) => all.map((node) => node.textContent.trim()))

// PREPARE gets the data folder before the program starts; without it the folder holds settings.
async function startWithDataFolder(prepare) {
  const session = await startSession()
  const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
  mkdirSync(dataFolder, { recursive: true })
  if (prepare) prepare(dataFolder)
  else writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false }))
  const program = await startProgram(session)
  const list = await program.page('/list')
  await list.waitForSelector('.list-view', { timeout: 30000, polling: 50 })
  // Screenshots need the window on screen.
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  return { session, program, list, dataFolder }
}

// Starts the program for the enclosing describe; answers a getter of its desktop.
function desktopFor(prepare) {
  let desktop
  before(async () => {
    desktop = await startWithDataFolder(prepare)
  })
  after(async () => {
    await desktop?.program.stop()
    await desktop?.session.stop()
  })
  return () => desktop
}

describe('a history row holding a BLOB', () => {
  const desktop = desktopFor()

  test('does not hide the other rows', async () => {
    const { list } = desktop()
    const insert = (query, values) => invokeIn(list, 'plugin:sql|execute', { db: DB, query, values })
    const now = Date.now()
    await insert("INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES ('older text', 10, $1, 'text')", [now - 2000])
    // Written by another tool: a BLOB where the program keeps text.
    await insert("INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES (X'00FF10', 3, $1, 'text')", [now - 1000])
    await insert("INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES ('newer text', 10, $1, 'text')", [now])

    const rows = await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT content FROM clipboard_items ORDER BY id', values: [] })
    assert.deepEqual(rows.map((row) => row.content), ['older text', [0, 255, 16], 'newer text'])

    await list.reload()
    const shown = await waitFor('three cards', async () => {
      const texts = await cardTexts(list)
      return texts.length === 3 ? texts : undefined
    })
    assert.equal(shown[0], 'newer text')
    assert.equal(shown[2], 'older text')

    // A new copy is stored and shown above them.
    await copyToClipboard(desktop().session, 'copied after the blob')
    await waitFor('the new card', async () => (await cardTexts(list))[0] === 'copied after the blob')
  })
})

describe('a search longer than a LIKE pattern may be', () => {
  const desktop = desktopFor()

  test('finds a 60,000-character stored text by the whole text', async () => {
    const { list } = desktop()
    const long = 'A long text_100% '.repeat(3530).slice(0, 60_000)
    for (const [content, time] of [[long, 1], ['a short one', 2]]) {
      await invokeIn(list, 'plugin:sql|execute', {
        db: DB,
        query: "INSERT INTO clipboard_items (content, chars, copy_time, type) VALUES ($1, $2, $3, 'text')",
        values: [content, content.length, time],
      })
    }
    // The search window's way of searching: the list takes the whole filter.
    await list.evaluate((text) => window.__vellumine.emit('search-update', { text }), long.toLowerCase())
    const shown = await waitFor('the long card alone', async () => {
      const texts = await cardTexts(list)
      return texts.length === 1 ? texts : undefined
    })
    assert.ok(shown[0].startsWith('A long text_100%'))
  })
})

describe('a history database that cannot be opened', () => {
  const damaged = Buffer.from('SQLite format 3\0 but cut short by a crash', 'latin1')
  const desktop = desktopFor((dataFolder) => {
    writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false }))
    writeFileSync(join(dataFolder, 'clipboard.db'), damaged)
  })

  test('shows the failure label and the error, and the file is never written', async () => {
    const { list, dataFolder, session } = desktop()
    const shown = await waitFor('the failure message', async () => (await messages(list)).find((text) => text.includes('列表初始化失败')))
    assert.match(shown, /^列表初始化失败，请重启程序: cannot open the database .*clipboard\.db: (file is not a database|database disk image is malformed)$/)
    assert.equal(await list.$eval('.list-empty', (node) => node.textContent.trim()), '列表初始化失败，请重启程序')

    await copyToClipboard(session, 'a copy while the history is broken')
    await new Promise((resolve) => setTimeout(resolve, 1500))
    assert.deepEqual(readFileSync(join(dataFolder, 'clipboard.db')), damaged)
    assert.deepEqual(readdirSync(dataFolder).filter((name) => name.startsWith('clipboard.db')), ['clipboard.db'])
  })
})

describe('a folder named settings.json on a first start', () => {
  const desktop = desktopFor((dataFolder) => mkdirSync(join(dataFolder, 'settings.json')))

  test('is left alone, and the list records copies on the defaults', async () => {
    const { list, program, dataFolder, session } = desktop()
    await copyToClipboard(session, 'recorded on default settings')
    await waitFor('the card', async () => (await cardTexts(list))[0] === 'recorded on default settings')
    assert.deepEqual(readdirSync(join(dataFolder, 'settings.json')), [])
    assert.ok(readdirSync(dataFolder).every((name) => !name.startsWith('settings.json.corrupt')))
    const logged = program.output.join('')
    assert.match(logged, /\[ERROR [^\]]*store\] store file \S*settings\.json is left alone \(it is a folder, not a regular file\)/)
  })
})

describe('a settings.json that does not parse', () => {
  const damaged = '{"autoHideWindow": false, "theme": '
  const desktop = desktopFor((dataFolder) => writeFileSync(join(dataFolder, 'settings.json'), damaged))

  test('is kept aside and named once in the list window, which runs on the defaults', async () => {
    const { list, dataFolder, session, program } = desktop()
    const starts = () => program.output.join('').split('列表页面初始化完成').length - 1
    const shown = await waitFor('the reset message', async () => (await messages(list)).find((text) => text.includes('设置文件已损坏')))
    const keptAs = readdirSync(dataFolder).filter((name) => name.startsWith('settings.json.corrupt-'))
    assert.equal(keptAs.length, 1)
    assert.equal(readFileSync(join(dataFolder, keptAs[0]), 'utf8'), damaged)
    assert.equal(shown, `设置文件已损坏，设置已恢复为默认值，原文件已另存为 ${join(dataFolder, keptAs[0])}`)

    // A copy is recorded on the defaults; the page started again does not name the file again.
    await copyToClipboard(session, 'recorded after the reset')
    await waitFor('the card', async () => (await cardTexts(list))[0] === 'recorded after the reset')
    await list.reload()
    await list.waitForSelector('.list-view', { timeout: 30000, polling: 50 })
    await waitFor('the card again', async () => (await cardTexts(list))[0] === 'recorded after the reset')
    await waitFor('the second start to end', async () => starts() === 2)
    // The host tells it once: the new start was answered nothing, and so is anyone asking now.
    assert.equal(await invokeIn(list, 'take_damaged_settings_file'), null)
    assert.deepEqual((await messages(list)).filter((text) => text.includes('设置文件已损坏')), [])
  })
})
