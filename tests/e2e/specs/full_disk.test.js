// The data and local-data folders on a disk that fills up: copies that cannot be stored are told
// in the list window, and recording goes on once there is space again.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, waitFor } from '../support/program.js'
import { emptyAgain, fillUp, mountTmpfs, tmpfsUnavailable, unmount } from '../support/tmpfs.js'
import { copyToClipboard } from '../support/xclip.js'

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
      settings: { autoHideWindow: false },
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
})
