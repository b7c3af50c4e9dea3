// Damaged files and values in the user's data folder: the program must start and keep working.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startSession } from '../support/session.js'
import { makeProgramFolder } from '../support/updateServer.js'
import { openSettingsWindow, showSection } from '../support/settingsWindow.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const DB = 'sqlite:clipboard.db'

const isRegistered = (page, shortcut) => invokeIn(page, 'plugin:global-shortcut|is_registered', { shortcut })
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
  await list.waitForSelector('.list-view', { polling: 50 })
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
    const { list, dataFolder, session, program } = desktop()
    const shown = await waitFor('the failure message', async () => (await messages(list)).find((text) => text.includes('列表初始化失败')))
    assert.match(shown, /^列表初始化失败，请重启程序: cannot open the database .*clipboard\.db: (file is not a database|database disk image is malformed)$/)
    assert.equal(await list.$eval('.list-empty', (node) => node.textContent.trim()), '列表初始化失败，请重启程序')

    // The host has read the copy (a list without its history never takes it), and the history's
    // service has answered a query sent after it.
    const read = () => program.output.join('').split('检测到剪贴板有复制到新的文本').length - 1
    const readBefore = read()
    await copyToClipboard(session, 'a copy while the history is broken')
    await waitFor('the copy to be read', async () => read() > readBefore)
    await invokeIn(list, 'plugin:sql|select', { db: DB, query: 'SELECT 1', values: [] })
    assert.deepEqual(readFileSync(join(dataFolder, 'clipboard.db')), damaged)
    assert.deepEqual(readdirSync(dataFolder).filter((name) => name.startsWith('clipboard.db')), ['clipboard.db'])
  })
})

// What stands in the file's place is left as it is: the start completes on the default settings,
// with its shortcuts, one message names the file, and the log tells one story. The version is not
// recorded, so the next start writes the defaults again.
describe('settings.json that is no file the store can use, on a first start', () => {
  let outside
  before(() => {
    outside = mkdtempSync(join(tmpdir(), 'vellumine-outside-'))
  })
  after(() => rmSync(outside, { recursive: true, force: true }))

  const leftAlone = (file) => `设置文件 ${file} 不是可以读写的普通文件，已原样保留；本次运行使用默认设置，更改不会保存`
  const cases = [
    ['a link to /dev/zero', (path) => symlinkSync('/dev/zero', path), 'link', () => leftAlone('/dev/zero'), () => '/dev/zero'],
    ['a dangling link', (path) => symlinkSync(join(outside, 'gone.json'), path), 'link',
      (path) => `设置文件 ${path} 是指向 ${join(outside, 'gone.json')} 的链接，但该位置没有文件（所在磁盘可能未挂载），链接已原样保留；本次运行使用默认设置，更改不会保存`,
      (path) => path],
    ['a named pipe', (path) => execFileSync('mkfifo', [path]), 'pipe', leftAlone, (path) => path],
    ['a folder', (path) => mkdirSync(path), 'folder', leftAlone, (path) => path],
  ]
  for (const [name, make, kind, noticeFor, storeFileFor] of cases) {
    test(`${name}: left alone, named once, and the list records copies with its shortcuts`, async () => {
      const desktop = await startWithDataFolder((dataFolder) => make(join(dataFolder, 'settings.json')))
      try {
        const { list, program, dataFolder, session } = desktop
        const settingsFile = join(dataFolder, 'settings.json')
        const before = kind === 'link' ? readlinkSync(settingsFile) : undefined
        await waitFor('the wake shortcut', () => isRegistered(list, 'Alt+C'))
        await waitFor('the end of the start', async () => program.output.join('').includes('列表页面初始化完成'))
        const notice = noticeFor(settingsFile)
        await waitFor('the notice', async () => (await messages(list)).includes(notice))
        await copyToClipboard(session, `recorded beside ${name}`)
        await waitFor('the card', async () => (await cardTexts(list))[0] === `recorded beside ${name}`)
        if (kind === 'folder') await list.screenshot({ path: join(tmpdir(), 'vellumine-settings-left-alone.png') })
        const shown = (await messages(list)).filter((text) => /settings\.json|设置文件|列表初始化失败/.test(text))
        assert.deepEqual(shown, [notice])

        const stat = lstatSync(settingsFile)
        assert.equal(kind === 'link' ? stat.isSymbolicLink() : kind === 'pipe' ? stat.isFIFO() : stat.isDirectory(), true)
        if (before) assert.equal(readlinkSync(settingsFile), before)
        assert.ok(readdirSync(dataFolder).every((entry) => !entry.startsWith('settings.json.') && !entry.startsWith('.settings.json')))
        assert.equal(existsSync(join(outside, 'gone.json')), false)
        // What needs no settings file is done; the version waits until the defaults are written.
        const shortcuts = JSON.parse(readFileSync(join(dataFolder, 'shortcutKeys.json'), 'utf8'))
        assert.deepEqual(shortcuts.wakeUpRoutine.key, ['alt', 'c'])
        assert.equal(JSON.parse(readFileSync(join(dataFolder, 'run.json'), 'utf8')).version, undefined)
        const output = program.output.join('')
        assert.match(output, new RegExp(`\\[ERROR [^\\]]*store\\] store file ${storeFileFor(settingsFile).replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')} is left alone \\(it is `))
        assert.equal(output.split('用户配置未能写入，下次启动时重试').length - 1, 1)
        assert.ok(!output.includes('列表页面初始化失败'), output)
      } finally {
        await desktop.program.stop()
        await desktop.session.stop()
      }
    })
  }
})

// The user keeps the settings elsewhere and links them in: they are read and written there.
describe('settings.json as a link to a file outside the data folder', () => {
  let outside
  const desktop = desktopFor((dataFolder) => {
    outside = mkdtempSync(join(tmpdir(), 'vellumine-outside-'))
    writeFileSync(join(outside, 'elsewhere.json'), JSON.stringify({ autoHideWindow: false, theme: 'dark' }))
    symlinkSync(join(outside, 'elsewhere.json'), join(dataFolder, 'settings.json'))
  })
  after(() => rmSync(outside, { recursive: true, force: true }))

  test('is followed: its settings are in use and a change is saved into it', async () => {
    const { list, program, dataFolder } = desktop()
    await waitFor('the end of the start', async () => program.output.join('').includes('列表页面初始化完成'))
    assert.deepEqual(await invokeIn(list, 'plugin:store|get', { path: 'settings.json', key: 'theme' }), ['dark', true])
    await invokeIn(list, 'plugin:store|set', { path: 'settings.json', key: 'theme', value: 'pink' })
    await invokeIn(list, 'plugin:store|save', { path: 'settings.json' })
    const saved = JSON.parse(readFileSync(join(outside, 'elsewhere.json'), 'utf8'))
    assert.equal(saved.theme, 'pink')
    // The first start's defaults went there too.
    assert.equal(saved.searchModel, 'simple')
    assert.equal(readlinkSync(join(dataFolder, 'settings.json')), join(outside, 'elsewhere.json'))
    assert.equal(await invokeIn(list, 'take_settings_file_notice'), null)
    assert.deepEqual((await messages(list)).filter((text) => /settings\.json|设置文件/.test(text)), [])
  })
})

describe('a temporary file that a killed save left beside settings.json', () => {
  // The pid of a writer that has ended; a user's own file of a like name stays.
  const leftover = `.settings.json.vellumine-${spawnSync('true').pid}-Ab12Cd`
  const desktop = desktopFor((dataFolder) => {
    writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false }))
    writeFileSync(join(dataFolder, leftover), '{"autoHideWindow": fa')
    writeFileSync(join(dataFolder, '.settings.json.tmp-backup'), '{"autoHideWindow": true}')
  })

  test('is gone after the start', async () => {
    const { dataFolder, program } = desktop()
    await waitFor('the end of the start', async () => program.output.join('').includes('列表页面初始化完成'))
    assert.equal(existsSync(join(dataFolder, leftover)), false)
    assert.equal(existsSync(join(dataFolder, '.settings.json.tmp-backup')), true)
    assert.equal(JSON.parse(readFileSync(join(dataFolder, 'settings.json'), 'utf8')).autoHideWindow, false)
  })
})

describe('a store value larger than a store file may be', () => {
  const desktop = desktopFor()

  test('is refused, and the settings on disk load whole at the next start', async () => {
    const { list, dataFolder, session } = desktop()
    const file = join(dataFolder, 'settings.json')
    await waitFor('the first start to write the settings', async () => JSON.parse(readFileSync(file, 'utf8')).searchModel === 'simple')
    const saved = readFileSync(file, 'utf8')
    const refused = await list.evaluate(async () => {
      const store = { path: 'settings.json' }
      const set = await window.__vellumine.invoke('plugin:store|set', { ...store, key: 'huge', value: 'x'.repeat(66 << 20) })
        .then(() => 'set', (error) => String(error))
      await window.__vellumine.invoke('plugin:store|save', store)
      return set
    })
    assert.match(refused, /^cannot set huge in store file \S*settings\.json: the file would be larger than 64 MiB \(66\.1 MiB\); nothing was changed$/)
    assert.equal(readFileSync(file, 'utf8'), saved)

    await desktop().program.stop()
    const again = await startProgram(session)
    try {
      const page = await again.page('/list')
      await page.waitForSelector('.list-view', { polling: 50 })
      assert.equal(await invokeIn(page, 'take_settings_file_notice'), null)
      assert.deepEqual(await invokeIn(page, 'plugin:store|get', { path: 'settings.json', key: 'autoHideWindow' }), [false, true])
      assert.deepEqual(readdirSync(dataFolder).filter((name) => name.startsWith('settings.json')), ['settings.json'])
    } finally {
      await again.stop()
    }
  })
})

// Written by another program or by hand: every value of another type than its key's is in use as
// the key's default, and the settings window shows that value.
describe('settings of the wrong type', () => {
  const stored = { autoHideWindow: false, enableAnimationEffects: false, maxHistoryItems: true, dataRetentionDays: 'lots' }
  const desktop = desktopFor((dataFolder) => writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify(stored)))

  test('show and work as their defaults', async () => {
    const { list, program, dataFolder } = desktop()
    await waitFor('the end of the start', async () => program.output.join('').includes('列表页面初始化完成'))
    const settings = await openSettingsWindow({ program, list })
    await showSection(settings, 5, 'storage')
    const field = (key) => settings.$eval(`[data-control="${key}"] input`, (input) => input.value)
    assert.equal(await field('maxHistoryItems'), '2000')
    assert.equal(await field('dataRetentionDays'), '30')
    await settings.screenshot({ path: join(tmpdir(), 'vellumine-wrong-type-settings.png') })
    // Shown, not written: the file keeps what it held until the user changes a value.
    assert.deepEqual(JSON.parse(readFileSync(join(dataFolder, 'settings.json'), 'utf8')).maxHistoryItems, true)
  })
})

// A stored `true` once kept one row and deleted the rest, "2.5" failed every pass in the SQL, "lots"
// or an object meant no limit: the count pass after a copy keeps the default 2,000 rows, and a
// number written as text is that number, rounded as a typed one is.
describe('a row limit of the wrong type, at the pass after a copy', () => {
  const seeded = 2050
  const cases = [
    ['true', true, 2000],
    ['the text "2.5"', '2.5', 3],
    ['the text "lots"', 'lots', 2000],
    ['an object', { n: 5 }, 2000],
  ]
  for (const [name, stored, kept] of cases) {
    test(`stored as ${name}: the history keeps its ${kept.toLocaleString('en')} newest rows`, async () => {
      const desktop = await startWithDataFolder((dataFolder) =>
        writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false, maxHistoryItems: stored })))
      try {
        const { list, program, session } = desktop
        const log = () => program.output.join('')
        const stores = () => log().split('剪贴板内容添加成功').length - 1
        await waitFor('the end of the start', async () => log().includes('列表页面初始化完成'))
        // Distinct times, all before the copy: ties with the 2,000th row would be kept as well.
        const now = Date.now()
        const answer = await invokeIn(list, 'plugin:sql|execute', {
          db: DB,
          query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
                  INSERT INTO clipboard_items (content, chars, copy_time, type) SELECT 'row ' || i, length('row ' || i), $2 - i, 'text' FROM n`,
          values: [seeded, now],
        })
        assert.equal(answer.rowsAffected, seeded)

        // Each stored copy runs the count pass before its "added" line is logged.
        const before = stores()
        await copyToClipboard(session, `copied over a limit stored as ${name}`)
        await waitFor('the copy to be stored', async () => stores() > before)
        // A large cut goes on a step at a time after the copy is stored, and says so once done.
        const deleted = seeded + 1 - kept
        await waitFor('the cut', async () => log().includes(`删除${deleted}条超过保留条数限制的数据，保留时长：30天，保留条数：${kept}条`))
        const left = await invokeIn(list, 'plugin:sql|select', {
          db: DB, query: 'SELECT COUNT(*) AS n, MIN(copy_time) AS oldest FROM clipboard_items', values: [],
        })
        // The copy and the newest seeded rows.
        assert.deepEqual(left, [{ n: kept, oldest: now - (kept - 1) }])
        assert.doesNotMatch(log(), /数据清理异常|datatype mismatch/)
      } finally {
        await desktop.program.stop()
        await desktop.session.stop()
      }
    })
  }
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
    await list.waitForSelector('.list-view', { polling: 50 })
    await waitFor('the card again', async () => (await cardTexts(list))[0] === 'recorded after the reset')
    await waitFor('the second start to end', async () => starts() === 2)
    // The host tells it once: the new start was answered nothing, and so is anyone asking now.
    assert.equal(await invokeIn(list, 'take_settings_file_notice'), null)
    assert.deepEqual((await messages(list)).filter((text) => text.includes('设置文件已损坏')), [])
  })
})

// The default language's file is damaged (a cut-short update, an edit by hand): the pages must
// still find a language, else the list window's start fails.
describe('a damaged default language file', () => {
  let work
  let session
  let running
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'vellumine-program-'))
    const { folder, program } = makeProgramFolder(join(work, 'program'))
    const zhCN = join(folder, 'resources', 'locales', 'zhCN.json')
    writeFileSync(zhCN, readFileSync(zhCN, 'utf8').slice(0, 4000))
    session = await startSession()
    const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
    mkdirSync(dataFolder, { recursive: true })
    writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false, languages: 'zhCN' }))
    running = await startProgram(session, { program })
  })
  after(async () => {
    await running?.stop()
    await session?.stop()
    rmSync(work, { recursive: true, force: true })
  })

  test('falls back to a language that loads, and the list starts', async () => {
    const list = await running.page('/list')
    await list.waitForSelector('.list-empty', { polling: 50 })
    await invokeIn(list, 'plugin:window|show', { label: 'list' })
    await waitFor('the end of the start', async () => running.output.join('').includes('列表页面初始化完成'))
    const output = running.output.join('')
    assert.match(output, /读取语言文件失败: /)
    assert.ok(!output.includes('列表页面初始化失败'), output)
    assert.equal(await list.$eval('.list-empty', (node) => node.textContent.trim()), 'Nothing copied yet')
    assert.equal(JSON.parse(await invokeIn(list, 'get_locales')).map((entry) => entry.id).join(), 'enUS')
    await copyToClipboard(session, 'recorded in the fallback language')
    await waitFor('the card', async () => (await cardTexts(list))[0] === 'recorded in the fallback language')
    await list.screenshot({ path: join(tmpdir(), 'vellumine-language-fallback.png') })
  })
})
