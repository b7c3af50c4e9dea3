import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest'
import { freshHistory, insertItem, type FakeTransport, type SqliteDatabase } from '../../support/historyHarness'
import { clearLog, messages } from '../../support/logSpy'
import { resetDataFolder, serveStores, storeValue } from '../../support/fakeDataFolder'

vi.mock('@/host/log', () => import('../../support/logSpy'))
// The real file system, with copies that can be made to fail part-way for chosen sources.
const failingCopies = new Set<string>()
vi.mock('@/host/fs', async () => {
  const real = await import('../../support/nodeFs')
  const { promises } = await import('node:fs')
  return {
    ...real,
    copyFile: async (from: string, to: string) => {
      if (failingCopies.has(from)) {
        await promises.writeFile(to, 'half')
        throw 'No space left on device (os error 28)'
      }
      await real.copyFile(from, to)
    },
  }
})

let root: string
beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'vellumine-image-move-'))
})
afterAll(() => rmSync(root, { recursive: true, force: true }))

let testFolder: string
let db: SqliteDatabase
let host: FakeTransport
let said: string[]

/** A file under this test's folder; answers its path. */
function file(relative: string, content = relative): string {
  const path = join(testFolder, relative)
  mkdirSync(join(path, '..'), { recursive: true })
  writeFileSync(path, content)
  return path
}

const imageRow = (path: string) => insertItem(db, { type: 'image', file_path: path, copy_time: 1 })
const rowPath = (id: number) => (db.prepare('SELECT file_path FROM clipboard_items WHERE id = ?').get(id) as { file_path: string }).file_path

async function setUp() {
  const harness = await freshHistory()
  db = harness.db
  host = harness.transport
  resetDataFolder()
  serveStores(host)
  const { createSettingsPageState } = await import('@/pages/settings/state/settingsPageState')
  const images = await import('@/pages/settings/storage/imageFolder')
  said = []
  const page = createSettingsPageState({ message: { error: (text) => said.push(text) }, labels: () => ({ saveFailedMsg: 'saveFailedMsg' }) })
  const { reactive, watch } = await import('vue')
  const move = reactive(images.newImageMove())
  const counts: string[] = []
  watch(() => move.movedCount, (n) => counts.push(`${n} / ${move.imageRowCount}`), { flush: 'sync' })
  const waits: number[] = []
  /** Moves every image row into FOLDER as the dialog's confirm button does. */
  const moveInto = async (folder: string) => {
    mkdirSync(folder, { recursive: true })
    page.savedSettings.imageBasePath = folder
    page.editedSettings.imageBasePath = folder
    move.dialogShown = true
    page.isSavingSettings.value = true
    await images.moveSavedImages(page, move, { wait: async (ms) => void waits.push(ms) })
  }
  /** The folder icon, with the chooser answering CHOSEN. */
  const choose = async (chosen: string | null) => {
    host.on('plugin:dialog|open', () => chosen)
    await images.chooseImageFolder(page, move)
  }
  return { page, move, counts, waits, moveInto, choose, images }
}

beforeEach((context) => {
  testFolder = join(root, context.task.name.replace(/\W+/g, '-'))
  failingCopies.clear()
  clearLog()
})

describe('moving the saved images into a new folder', () => {
  test('three images: counted 1 / 3 to 3 / 3, rows follow, the emptied folder goes, the list reloads', async () => {
    const { page, move, counts, waits, moveInto } = await setUp()
    const old = join(testFolder, 'old')
    const names = ['Vellumine_2024-05-01_10-00-00-001.jpg', 'Vellumine_2024-05-01_10-00-01-002.jpg', 'Vellumine_2024-05-01_10-00-02-003-1.jpg']
    const ids = names.map((name) => imageRow(file(`old/${name}`)))
    const target = join(testFolder, 'new')

    await moveInto(target)

    expect(counts).toEqual(['1 / 3', '2 / 3', '3 / 3', '0 / 0'])
    expect(ids.map(rowPath)).toEqual(names.map((name) => join(target, name)))
    expect(names.map((name) => readFileSync(join(target, name), 'utf8'))).toEqual(names.map((name) => `old/${name}`))
    expect(existsSync(old)).toBe(false)
    expect(waits).toEqual([100])
    expect(move).toMatchObject({ dialogShown: false, moving: false, imageRowCount: 0, movedCount: 0 })
    expect(page.isSavingSettings.value).toBe(false)
    expect(host.emitted.map((e) => e.event)).toEqual(['reload-items'])
    expect(messages('info')).toContain(`[文件系统] 删除文件夹,folder:${old}`)
  })

  test("the user's own pictures and folders stay where they are", async () => {
    const { moveInto } = await setUp()
    const saved = file('images/Vellumine_2024-05-01_10-00-00-001.jpg')
    const copiedAsFile = file('Pictures/holiday.jpg')
    const ownInImageFolder = file('images/Vellumine_holiday.jpg')
    // A link with the program's name that leads to a file of the user's.
    const linked = join(testFolder, 'links', 'Vellumine_2024-05-01_10-00-05-005.jpg')
    mkdirSync(join(testFolder, 'links'))
    symlinkSync(copiedAsFile, linked)
    const rows = [saved, copiedAsFile, ownInImageFolder, linked].map(imageRow)

    await moveInto(join(testFolder, 'new'))

    expect(rows.map(rowPath)).toEqual([join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-00-001.jpg'), copiedAsFile, ownInImageFolder, linked])
    expect([copiedAsFile, ownInImageFolder, linked].every((path) => existsSync(path))).toBe(true)
    // The old image folder still holds the user's picture, so it stays.
    expect(existsSync(join(testFolder, 'images'))).toBe(true)
  })

  test('a name taken in the new folder is never replaced: the next free number goes before .jpg', async () => {
    const { moveInto } = await setUp()
    const name = 'Vellumine_2024-05-01_10-00-00-001.jpg'
    const id = imageRow(file(`old/${name}`, 'moved'))
    file(`new/${name}`, 'first')
    file('new/Vellumine_2024-05-01_10-00-00-001-1.jpg', 'second')

    await moveInto(join(testFolder, 'new'))

    expect(rowPath(id)).toBe(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-00-001-2.jpg'))
    expect(readFileSync(join(testFolder, 'new', name), 'utf8')).toBe('first')
    expect(readFileSync(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-00-001-1.jpg'), 'utf8')).toBe('second')
    expect(readFileSync(rowPath(id), 'utf8')).toBe('moved')
  })

  test('a failed copy leaves that image, its row and no half copy; the move goes on', async () => {
    const { counts, moveInto } = await setUp()
    const failing = file('old/Vellumine_2024-05-01_10-00-00-001.jpg')
    const fine = file('old/Vellumine_2024-05-01_10-00-01-002.jpg')
    failingCopies.add(failing)
    const [failingId, fineId] = [failing, fine].map(imageRow)

    await moveInto(join(testFolder, 'new'))

    expect(rowPath(failingId)).toBe(failing)
    expect(existsSync(failing)).toBe(true)
    expect(existsSync(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-00-001.jpg'))).toBe(false)
    expect(rowPath(fineId)).toBe(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-01-002.jpg'))
    expect(counts.slice(0, 2)).toEqual(['1 / 2', '2 / 2'])
    // The old folder still holds the image that could not move.
    expect(existsSync(join(testFolder, 'old'))).toBe(true)
    expect(messages('error')).toContain(
      `[文件系统] 移动复制失败,sourcePath:${failing},targetPath:${join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-00-001.jpg')},err:No space left on device (os error 28)`,
    )
  })

  test('a failed row update removes the copy and keeps the source; the move goes on', async () => {
    const { moveInto } = await setUp()
    const stuck = file('old/Vellumine_2024-05-01_10-00-00-001.jpg')
    const fine = file('old/Vellumine_2024-05-01_10-00-01-002.jpg')
    const [stuckId, fineId] = [stuck, fine].map(imageRow)
    const execute = host.handler('plugin:sql|execute')
    host.on('plugin:sql|execute', (args) => {
      if (String(args.query).startsWith('UPDATE clipboard_items SET file_path') && (args.values as unknown[])[1] === stuckId) throw 'database is locked'
      return execute(args)
    })

    await moveInto(join(testFolder, 'new'))

    expect(rowPath(stuckId)).toBe(stuck)
    expect(existsSync(stuck)).toBe(true)
    expect(existsSync(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-00-001.jpg'))).toBe(false)
    expect(rowPath(fineId)).toBe(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-01-002.jpg'))
    expect(messages('error')).toContain('[数据库进程] 更新剪贴板项目文件地址失败:database is locked')
  })

  test('rows already in the new folder stay; a folder with anything left in it stays', async () => {
    const { moveInto } = await setUp()
    const inNew = file('new/Vellumine_2024-05-01_10-00-00-001.jpg')
    const moving = file('old/Vellumine_2024-05-01_10-00-01-002.jpg')
    file('old/notes/readme.txt')
    const [inNewId, movingId] = [inNew, moving].map(imageRow)

    await moveInto(join(testFolder, 'new'))

    expect(rowPath(inNewId)).toBe(inNew)
    expect(rowPath(movingId)).toBe(join(testFolder, 'new', 'Vellumine_2024-05-01_10-00-01-002.jpg'))
    expect(existsSync(join(testFolder, 'old', 'notes', 'readme.txt'))).toBe(true)
  })
})

describe('choosing the image folder', () => {
  test('the same folder again, or a cancelled chooser, saves nothing and asks nothing', async () => {
    const { page, move, choose } = await setUp()
    imageRow(file('old/Vellumine_2024-05-01_10-00-00-001.jpg'))
    page.savedSettings.imageBasePath = page.editedSettings.imageBasePath = '/pics'
    await choose('/pics')
    await choose(null)
    expect(host.calls.filter((c) => c.cmd === 'plugin:store|set')).toEqual([])
    expect(move.dialogShown).toBe(false)
  })

  test('a new folder without image rows is saved and asks nothing', async () => {
    const { page, move, choose } = await setUp()
    await choose('/new/pics')
    expect(storeValue('settings.json', 'imageBasePath')).toBe('/new/pics')
    expect(page.savedSettings.imageBasePath).toBe('/new/pics')
    expect(move.dialogShown).toBe(false)
    expect(host.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({
      options: { directory: true, multiple: false, canCreateDirectories: true },
    })
  })

  test('with image rows the dialog asks, the page stays busy, and cancel leaves everything', async () => {
    const { page, move, choose, images } = await setUp()
    const image = file('old/Vellumine_2024-05-01_10-00-00-001.jpg')
    const id = imageRow(image)
    page.savedSettings.imageBasePath = page.editedSettings.imageBasePath = join(testFolder, 'old')
    await choose(join(testFolder, 'new'))
    expect(host.calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toMatchObject({ options: { defaultPath: join(testFolder, 'old') } })
    expect(move).toMatchObject({ dialogShown: true, imageRowCount: 1 })
    expect(page.isSavingSettings.value).toBe(true)
    images.cancelImageMove(page, move)
    expect(move.dialogShown).toBe(false)
    expect(page.isSavingSettings.value).toBe(false)
    expect(rowPath(id)).toBe(image)
    expect(storeValue('settings.json', 'imageBasePath')).toBe(join(testFolder, 'new'))
  })
})
