// The data and local-data folders on a disk that fills up: copies that cannot be stored are told
// in the list window, and recording goes on once there is space again.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { emptyAgain, fillUp, mountTmpfs, tmpfsUnavailable, unmount } from '../support/tmpfs.js'
import { copyToClipboard } from '../support/xclip.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))
const FOLDER_BYTES = 32 * 1024 * 1024
const FAILED = '剪贴板内容保存失败: database or disk is full'

const messages = (page) => page.$$eval('.n-message__content', (all) => all.map((node) => node.textContent.trim()))
const storedTexts = (page) =>
  invokeIn(page, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT content FROM clipboard_items ORDER BY id', values: [] })
    .then((rows) => rows.map((row) => row.content))
// Pages of text: a row that needs new database pages, which a full disk cannot give.
const longText = (label) => `${label} ` + 'words to fill a few database pages '.repeat(600)

describe('data folders on a full disk', { skip: tmpfsUnavailable() }, () => {
  let desktop
  const mounted = []
  let dataFolder

  before(async () => {
    desktop = await startDesktop({
      settings: { autoHideWindow: false, enableImageSave: true },
      prepare(session) {
        for (const folder of [session.folders.data, session.folders.state]) {
          mountTmpfs(folder, FOLDER_BYTES)
          mounted.push(folder)
        }
      },
    })
    dataFolder = join(desktop.session.folders.data, 'com.marn.Vellumine')
    await desktop.list.waitForSelector('.list-view', { polling: 50 })
    await waitFor('the watcher', () => invokeIn(desktop.list, 'is_listening'))
    await invokeIn(desktop.list, 'plugin:window|show', { label: 'list' })
  })

  after(async () => {
    // The program first, so nothing holds the mounts; the session's folders go last.
    await desktop?.program.stop()
    for (const folder of mounted) unmount(folder)
    await desktop?.stop()
  })

  test('a copy that cannot be stored shows its failure once; the next copy with space is stored', async () => {
    const { list, session } = desktop
    await copyToClipboard(session, longText('before'))
    await waitFor('the first row', async () => (await storedTexts(list)).length === 1)

    const fillers = [dataFolder, join(session.folders.state, 'com.marn.Vellumine')].map(fillUp)
    await copyToClipboard(session, longText('while full'))
    await waitFor('the failure message', async () => (await messages(list)).includes(FAILED))
    await copyToClipboard(session, longText('still full'))
    // The second failure of the same kind adds no message; it is logged like the first.
    await waitFor('the second failure', async () => desktop.program.output.join('').split('处理剪贴板事件失败').length > 2)
    assert.deepEqual((await messages(list)).filter((text) => text === FAILED), [FAILED])

    fillers.forEach(emptyAgain)
    await copyToClipboard(session, longText('space again'))
    await waitFor('the row copied with space again', async () => (await storedTexts(list)).length === 2)
    assert.deepEqual((await storedTexts(list)).map((text) => text.split(' ')[0]), ['before', 'space'])
  })

  test('a picture that cannot be saved says so the way a text does; the next one with space is stored', async () => {
    const { list, session } = desktop
    const imageRows = () =>
      invokeIn(list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: "SELECT file_path FROM clipboard_items WHERE type = 'image'", values: [] })
    const picture = readFileSync(join(fixtures, 'dot.png'))
    const imageFailure = async () => (await messages(list)).find((text) => text.startsWith('剪贴板内容保存失败: 图片保存失败，'))

    // Pictures go to the local-data folder's images (the default the first start writes); the folder
    // stands already, so what fails is the picture's own file.
    const imageFolder = join(session.folders.state, 'com.marn.Vellumine', 'images')
    mkdirSync(imageFolder, { recursive: true })
    const fillers = [dataFolder, join(session.folders.state, 'com.marn.Vellumine')].map(fillUp)
    await copyToClipboard(session, picture, 'image/png')
    const failure = await waitFor('the picture failure message', imageFailure)
    assert.ok(failure.includes(join(imageFolder, 'Vellumine_')), failure)
    assert.deepEqual(await imageRows(), [])

    fillers.forEach(emptyAgain)
    await copyToClipboard(session, picture, 'image/png')
    const [row] = await waitFor('the picture row with space again', async () => {
      const found = await imageRows()
      return found.length === 1 ? found : undefined
    })
    assert.ok(row.file_path.startsWith(imageFolder), row.file_path)
  })
})
