// The program's files and settings as a user, a page and the user's own links leave them: nothing
// saved that cannot load, one reading of a setting on both sides, the history as a link, file
// lists ending in NUL, and the list after retention.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, linkSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { killedAtTruncate } from '../support/helpers.js'
import { openSettingsWindow, showSection, switchOn } from '../support/settingsWindow.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))
const DB = 'sqlite:clipboard.db'

const cardTexts = (page) => page.$$eval('.clipboard-card .card-body', (all) => all.map((body) => body.textContent.trim()))
const messages = (page) => page.$$eval('.n-message__content', (all) => all.map((node) => node.textContent.trim()))
const rows = (page, where = '1', values = []) =>
  invokeIn(page, 'plugin:sql|select', { db: DB, query: `SELECT id, type, content, file_path FROM clipboard_items WHERE ${where} ORDER BY id`, values })
const log = (program) => program.output.join('')
const started = (program) => waitFor('the end of the start', async () => log(program).includes('列表页面初始化完成'))

// A start on a data folder that PREPARE lays out first.
async function startOn(prepare) {
  const desktop = await startDesktop({
    prepare: (session) => {
      const dataFolder = join(session.folders.data, 'com.marn.Vellumine')
      mkdirSync(dataFolder, { recursive: true })
      prepare(dataFolder, session)
    },
  })
  return { ...desktop, dataFolder: join(desktop.session.folders.data, 'com.marn.Vellumine') }
}

describe('a store value nested deeper than a store file may be', () => {
  let desktop
  before(async () => {
    desktop = await startOn((dataFolder) => writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false, theme: 'dark' })))
  })
  after(() => desktop?.stop())

  test('is refused on set and on save, and every setting loads at the next start', async () => {
    const { list, program, dataFolder, session } = desktop
    await started(program)
    const file = join(dataFolder, 'settings.json')
    await waitFor('the first start to write the settings', async () => JSON.parse(readFileSync(file, 'utf8')).searchModel === 'simple')
    const saved = readFileSync(file, 'utf8')
    const answers = await list.evaluate(async (levels) => {
      const deep = JSON.parse('['.repeat(levels) + ']'.repeat(levels))
      const call = (cmd, args) => window.__vellumine.invoke(cmd, args).then(() => 'done', (error) => String(error))
      const set = await call('plugin:store|set', { path: 'settings.json', key: 'deep', value: deep })
      await call('plugin:store|save', { path: 'settings.json' })
      await call('plugin:store|load', { path: 'deep-defaults.json', options: { defaults: { deep }, autoSave: false } })
      const save = await call('plugin:store|save', { path: 'deep-defaults.json' })
      return { set, save }
    }, 300)
    assert.equal(answers.set, `cannot set deep in store file ${file}: the file would nest deeper than 256 levels; nothing was changed`)
    assert.equal(answers.save, `cannot save store file ${join(dataFolder, 'deep-defaults.json')}: it would nest deeper than 256 levels; the file was left as it was`)
    assert.equal(readFileSync(file, 'utf8'), saved)
    assert.equal(existsSync(join(dataFolder, 'deep-defaults.json')), false)

    await program.stop()
    const again = await startProgram(session)
    try {
      const page = await again.page('/list')
      await started(again)
      assert.equal(await invokeIn(page, 'take_settings_file_notice'), null)
      assert.deepEqual(await invokeIn(page, 'plugin:store|get', { path: 'settings.json', key: 'theme' }), ['dark', true])
      assert.deepEqual(readdirSync(dataFolder).filter((name) => name.startsWith('settings.json')), ['settings.json'])
    } finally {
      await again.stop()
    }
  })
})

// Stored by another program or by hand, `enableImageSave` reads as the settings window shows it.
describe('settings.json kept as a hard link in a dotfiles folder', () => {
  let desktop
  let dotfile
  before(async () => {
    desktop = await startOn((dataFolder, session) => {
      mkdirSync(join(session.root, 'dotfiles'))
      dotfile = join(session.root, 'dotfiles', 'vellumine-settings.json')
      writeFileSync(dotfile, JSON.stringify({ autoHideWindow: false, theme: 'dark' }))
      linkSync(dotfile, join(dataFolder, 'settings.json'))
    })
  })
  after(() => desktop?.stop())

  test('stays one file when the program saves it: the dotfile has every setting saved', async () => {
    const file = join(desktop.dataFolder, 'settings.json')
    await waitFor('the first start to write the settings', async () => JSON.parse(readFileSync(file, 'utf8')).searchModel === 'simple')
    assert.equal(statSync(file).nlink, 2)
    assert.equal(statSync(file).ino, statSync(dotfile).ino)
    assert.deepEqual(JSON.parse(readFileSync(dotfile, 'utf8')), JSON.parse(readFileSync(file, 'utf8')))
    assert.equal(JSON.parse(readFileSync(dotfile, 'utf8')).theme, 'dark')
  })
})

// The same file, its save that shortens it killed between the write and the truncate (a preloaded
// library sends the kill at that call): the next start loads the new settings, sets nothing aside and
// keeps the link.
describe('settings.json kept as a hard link, its save killed half way', () => {
  test('loads at the next start with the new settings, and both names show them', async () => {
    let dotfile
    const desktop = await startOn((dataFolder, session) => {
      mkdirSync(join(session.root, 'dotfiles'))
      dotfile = join(session.root, 'dotfiles', 'vellumine-settings.json')
      writeFileSync(dotfile, JSON.stringify({ autoHideWindow: false, theme: 'dark', note: 'a long note '.repeat(200) }))
      linkSync(dotfile, join(dataFolder, 'settings.json'))
    })
    const { session, dataFolder } = desktop
    const file = join(dataFolder, 'settings.json')
    let again
    try {
      await started(desktop.program)
      await waitFor('the first start to write the settings', async () => JSON.parse(readFileSync(file, 'utf8')).searchModel === 'simple')
      await desktop.program.stop()

      const traced = await startProgram(session, { env: killedAtTruncate(session.env, file) })
      const page = await traced.page('/list')
      await started(traced)
      await page.evaluate(async () => {
        await window.__vellumine.invoke('plugin:store|delete', { path: 'settings.json', key: 'note' })
        window.__vellumine.invoke('plugin:store|save', { path: 'settings.json' }).catch(() => {})
      })
      await traced.exited
      assert.throws(() => JSON.parse(readFileSync(dotfile, 'utf8')), SyntaxError, 'the kill came between the write and the truncate')

      again = await startProgram(session)
      const list = await again.page('/list')
      await started(again)
      assert.equal(await invokeIn(list, 'take_settings_file_notice'), null)
      assert.deepEqual(await invokeIn(list, 'plugin:store|get', { path: 'settings.json', key: 'theme' }), ['dark', true])
      assert.deepEqual(await invokeIn(list, 'plugin:store|get', { path: 'settings.json', key: 'note' }), [null, false])
      const saved = JSON.parse(readFileSync(dotfile, 'utf8'))
      assert.equal(saved.searchModel, 'simple')
      assert.equal('note' in saved, false)
      assert.equal(statSync(file).nlink, 2)
      assert.equal(statSync(file).ino, statSync(dotfile).ino)
      assert.deepEqual(readdirSync(dataFolder).filter((name) => name.includes('settings.json')), ['settings.json'])
    } finally {
      await again?.stop()
      await desktop.stop()
    }
  })
})

describe('image saving stored as another type than a boolean', () => {
  let desktop
  let settings
  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    await started(desktop.program)
    await waitFor('the watcher', () => invokeIn(desktop.list, 'is_listening'))
    settings = await openSettingsWindow(desktop)
  })
  after(() => desktop?.stop())

  // The storage section of the reloaded window shows its switch ON: at first it shows the default,
  // until the section has read the stored value.
  async function shownInTheSettingsWindow(on) {
    await settings.reload()
    await settings.waitForSelector('[data-section="general"]')
    await showSection(settings, 5, 'storage')
    await waitFor(`the switch ${on ? 'on' : 'off'}`, async () => (await switchOn(settings, 'enableImageSave')) === on)
  }

  for (const [name, stored, on] of [['"yes"', 'yes', true], ['1', 1, true], ['null', null, true], ['false', false, false]]) {
    test(`as ${name}: the window shows saving ${on ? 'on' : 'off'}, and a copied picture is ${on ? 'saved' : 'dropped'}`, async () => {
      const { list, program, session } = desktop
      await invokeIn(list, 'plugin:store|set', { path: 'settings.json', key: 'enableImageSave', value: stored })
      await shownInTheSettingsWindow(on)

      const images = async () => (await rows(list, "type = 'image'")).length
      const before = await images()
      const dropped = () => log(program).split('剪贴板有复制到新的图片，但未开启保存图片功能').length - 1
      const droppedBefore = dropped()
      await copyToClipboard(session, readFileSync(join(fixtures, 'dot.png')), 'image/png')
      if (on) await waitFor('the image row', async () => (await images()) === before + 1)
      else await waitFor('the line about saving being off', async () => dropped() === droppedBefore + 1)
      assert.equal(await images(), on ? before + 1 : before)
    })
  }
})

describe('the history file as a link the user made', () => {
  test('to a file in another folder: copies are recorded there and the link stays', async () => {
    const moved = mkdtempSync(join(tmpdir(), 'vellumine-moved-'))
    writeFileSync(join(moved, 'history.db'), '')
    const desktop = await startOn((dataFolder) => {
      writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false }))
      symlinkSync(join(moved, 'history.db'), join(dataFolder, 'clipboard.db'))
    })
    try {
      const { list, program, session, dataFolder } = desktop
      await started(program)
      await copyToClipboard(session, 'recorded through the link')
      await waitFor('the card', async () => (await cardTexts(list))[0] === 'recorded through the link')
      assert.deepEqual((await rows(list)).map((row) => row.content), ['recorded through the link'])
      assert.ok(readFileSync(join(moved, 'history.db')).length > 0)
      assert.equal(readlinkSync(join(dataFolder, 'clipboard.db')), join(moved, 'history.db'))
      assert.deepEqual((await messages(list)).filter((text) => text.includes('列表初始化失败')), [])
    } finally {
      await desktop.stop()
      rmSync(moved, { recursive: true, force: true })
    }
  })

  // The disk it was moved to is not mounted: its mount point stands empty.
  test('to nowhere: left as it is, and the list names the link and its target without a restart hint', async () => {
    const disk = mkdtempSync(join(tmpdir(), 'vellumine-unmounted-'))
    const target = join(disk, 'clipboard.db')
    const desktop = await startOn((dataFolder) => {
      writeFileSync(join(dataFolder, 'settings.json'), JSON.stringify({ autoHideWindow: false }))
      symlinkSync(target, join(dataFolder, 'clipboard.db'))
    })
    try {
      const { list, program, session, dataFolder } = desktop
      await started(program)
      const link = join(dataFolder, 'clipboard.db')
      const expected = `历史记录文件 ${link} 是指向 ${target} 的链接，但该位置没有文件（所在磁盘可能未挂载），链接已原样保留；在它能打开之前，复制的内容不会被记录`
      const shown = await waitFor('the message in the list', async () => {
        const text = await list.$eval('.list-empty', (node) => node.textContent.trim()).catch(() => '')
        return text === expected ? text : undefined
      })
      assert.equal(shown, expected)
      await invokeIn(list, 'plugin:window|show', { label: 'list' })
      await list.screenshot({ path: join(tmpdir(), 'vellumine-history-link-missing.png') })
      assert.deepEqual((await messages(list)).filter((text) => /重启|restart/i.test(text)), [])

      const seen = log(program).split('检测到剪贴板有复制到新的文本').length
      await copyToClipboard(session, 'not recorded while the disk is away')
      await waitFor('the copy to be read', async () => log(program).split('检测到剪贴板有复制到新的文本').length > seen)
      assert.equal(existsSync(target), false)
      assert.deepEqual(readdirSync(disk), [])
      assert.equal(readlinkSync(link), target)
      assert.ok(lstatSync(link).isSymbolicLink())
    } finally {
      await desktop.stop()
      rmSync(disk, { recursive: true, force: true })
    }
  })
})

describe('file lists whose entries end in NUL', () => {
  let desktop
  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false } })
    await started(desktop.program)
    await waitFor('the watcher', () => invokeIn(desktop.list, 'is_listening'))
  })
  after(() => desktop?.stop())

  for (const [name, type, data] of [
    ['a URI list', 'text/uri-list', (uri) => `${uri}\0\r\n`],
    ['the GNOME form', 'x-special/gnome-copied-files', (uri) => `copy\n${uri}\0`],
  ]) {
    test(`in ${name} are read as the real paths`, async () => {
      const { list, session } = desktop
      const path = join(session.root, `${type.replace('/', '-')} file.txt`)
      writeFileSync(path, 'x')
      await copyToClipboard(session, Buffer.from(data(`file://${encodeURI(path)}`)), type)
      const [row] = await waitFor('the file row', async () => {
        const found = await rows(list, "type = 'file' AND file_path LIKE $1", [`%${type.replace('/', '-')}%`])
        return found.length > 0 ? found : undefined
      })
      assert.equal(row.file_path, JSON.stringify([path]))
    })
  }
})

describe('an open list after retention', () => {
  let desktop
  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false, maxHistoryItems: 3 } })
    await started(desktop.program)
    await waitFor('the watcher', () => invokeIn(desktop.list, 'is_listening'))
  })
  after(() => desktop?.stop())

  test('drops the cards of the rows a pass after a copy deleted', async () => {
    const { list, session } = desktop
    for (const text of ['first copy', 'second copy', 'third copy', 'fourth copy']) {
      await copyToClipboard(session, text)
      await waitFor(`the card of the ${text}`, async () => (await cardTexts(list))[0] === text)
    }
    assert.deepEqual((await rows(list)).map((row) => row.content), ['second copy', 'third copy', 'fourth copy'])
    await waitFor('three cards', async () => (await cardTexts(list)).length === 3)
    assert.deepEqual(await cardTexts(list), ['fourth copy', 'third copy', 'second copy'])
  })
})
