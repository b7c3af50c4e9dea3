import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { makeTransparentLogo, meanColour, withoutExclusiveMoves } from '../support/helpers.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const selectIn = (list, query, values = []) => invokeIn(list, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query, values })
const cardIdsIn = (list) => list.$$eval('.clipboard-card', (all) => all.map((card) => card.id))

// Copies the PNG at PICTURE; answers the new picture row once its card shows, none of KNOWN.
async function copyPicture(desktop, picture, known) {
  await copyToClipboard(desktop.session, readFileSync(picture), 'image/png')
  const id = await waitFor('the card of the picture', async () => (await cardIdsIn(desktop.list)).find((card) => !known.includes(card)))
  const [row] = await selectIn(desktop.list, 'SELECT id, type, file_path FROM clipboard_items WHERE id = $1', [Number(id)])
  return row
}

describe('the pictures the program saves', () => {
  let desktop
  let list
  let logo
  let imageFolder
  let dataFolder

  const sql = (query, values = []) => selectIn(list, query, values)
  const cardIds = () => cardIdsIn(list)
  const copyLogo = (known) => copyPicture(desktop, logo, known)

  // A picture of the user's own, and a row that names it as a copied picture.
  function usersPicture(path) {
    mkdirSync(join(path, '..'), { recursive: true })
    copyFileSync(logo, path)
    return invokeIn(list, 'plugin:sql|execute', {
      db: 'sqlite:clipboard.db',
      query: "INSERT INTO clipboard_items (content, copy_time, type, file_path) VALUES (NULL, $1, 'image', $2)",
      values: [1, path],
    })
  }

  before(async () => {
    desktop = await startDesktop({ settings: { enableImageSave: true } })
    list = desktop.list
    logo = await makeTransparentLogo(join(desktop.session.root, 'logo.png'))
    dataFolder = join(desktop.session.folders.data, 'com.marn.Vellumine')
    const settings = join(dataFolder, 'settings.json')
    imageFolder = await waitFor('the folder setting', async () => JSON.parse(readFileSync(settings, 'utf8')).imageBasePath)
  })

  after(() => desktop?.stop())

  test('a transparent picture is stored as it looks: its transparent parts white', async () => {
    const { file_path: saved } = await copyLogo(await cardIds())
    assert.deepEqual([...readFileSync(saved).subarray(0, 3)], [0xff, 0xd8, 0xff])
    for (const [left, top] of [[0, 0], [56, 0], [0, 56], [56, 56]]) {
      const [r, g, b] = await meanColour(saved, left, top, 8, 8)
      assert.ok(r > 245 && g > 245 && b > 245, `the corner at ${left},${top} is [${r},${g},${b}]`)
    }
    const [r, g, b] = await meanColour(saved, 24, 24, 16, 16)
    assert.ok(r < 10 && g < 10 && b < 10, `the square is [${r},${g},${b}]`)
  })

  test("deleting a picture's card deletes the picture the program saved for it, and no user's file", async () => {
    const users = join(imageFolder, 'holiday.jpg')
    await usersPicture(users)
    const row = await copyLogo(await cardIds())
    await list.$eval(`[id="${row.id}"] .delete-button`, (button) => button.click())
    await waitFor('the card to go', async () => !(await cardIds()).includes(String(row.id)))
    await waitFor('the saved picture to go', async () => !existsSync(row.file_path))
    assert.equal(existsSync(users), true)
  })

  test('a picture that two rows name stays when retention cuts one of them', async () => {
    const cut = await copyLogo(await cardIds())
    const day = 24 * 3600 * 1000
    // The same file stored again as a picture row; the first row's copy is older than the 30 days kept.
    await invokeIn(list, 'plugin:sql|execute', {
      db: 'sqlite:clipboard.db',
      query: "INSERT INTO clipboard_items (content, copy_time, type, file_path) VALUES (NULL, $1, 'image', $2)",
      values: [Date.now(), cut.file_path],
    })
    const [{ id: kept }] = await sql('SELECT max(id) AS id FROM clipboard_items')
    await sql('UPDATE clipboard_items SET copy_time = $1 WHERE id = $2 RETURNING id', [Date.now() - 40 * day, cut.id])
    // The pass after the next copy stored; it says so once its rows and their pictures are done with.
    const passes = () => desktop.program.output.join('').split('清理历史数据完成').length
    const before = passes()
    await copyToClipboard(desktop.session, `after the picture ${Math.random()}`)
    await waitFor('the retention pass', async () => passes() > before)
    assert.deepEqual(await sql('SELECT id FROM clipboard_items WHERE id = $1', [cut.id]), [])
    assert.deepEqual(await sql('SELECT file_path FROM clipboard_items WHERE id = $1', [kept]), [{ file_path: cut.file_path }])
    assert.equal(existsSync(cut.file_path), true)
  })

  test("clearing the history deletes the saved pictures and no user's file, and shrinks the database file", async () => {
    const saved = await copyLogo(await cardIds())
    const users = [join(imageFolder, 'holiday.jpg'), join(desktop.session.root, 'Pictures', 'Vellumine_2024-02-01_09-15-00-001.jpg')]
    for (const path of users) await usersPicture(path)
    // A history of a few megabytes: the file keeps its size after the rows go unless it is given back.
    await invokeIn(list, 'plugin:sql|execute', {
      db: 'sqlite:clipboard.db',
      query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
              INSERT INTO clipboard_items (content, copy_time, type) SELECT hex(randomblob(50000)), i, 'text' FROM n`,
      values: [],
    })
    const database = join(dataFolder, 'clipboard.db')
    const before = statSync(database).size
    assert.ok(before > 5_000_000, `${before} bytes`)

    // The window may be hidden: a click sent to the element itself, not to a point on the screen.
    await list.$eval('.clipboard-footer .clear-icon', (icon) => icon.dispatchEvent(new MouseEvent('click', { bubbles: true })))
    await list.waitForSelector('.clear-data-dialog', { visible: true })
    await list.$$eval('.clear-data-dialog .n-dialog__action button', (buttons) => buttons.at(-1).click())
    await waitFor('the history to go', async () => (await sql('SELECT COUNT(*) AS n FROM clipboard_items'))[0].n === 0)
    await waitFor('the saved picture to go', async () => !existsSync(saved.file_path))
    assert.deepEqual(users.filter((path) => !existsSync(path)), [])
    await waitFor('the free pages given back', async () => statSync(database).size < before / 10)
  })
})

describe('pictures saved into a folder that can neither rename without replacing nor hard-link', () => {
  let desktop
  let logo
  let folder

  before(async () => {
    // As on a cloud drive or most FUSE folders: renameat2 answers EINVAL to RENAME_NOREPLACE, link EPERM.
    folder = mkdtempSync(join(tmpdir(), 'vellumine-cloud-folder-'))
    desktop = await startDesktop({
      settings: { enableImageSave: true, imageBasePath: folder },
      env: withoutExclusiveMoves({}, folder),
    })
    logo = await makeTransparentLogo(join(desktop.session.root, 'logo.png'))
  })

  after(async () => {
    await desktop?.stop()
    rmSync(folder, { recursive: true, force: true })
  })

  test('each copied picture gets its file and its row, and the folder holds nothing else', async () => {
    const rows = []
    for (let picture = 0; picture < 2; ++picture) rows.push(await copyPicture(desktop, logo, await cardIdsIn(desktop.list)))
    const output = desktop.program.output.join('')
    assert.match(output, /no exclusive moves: renameat2 /)
    assert.match(output, /no exclusive moves: link /)
    assert.doesNotMatch(output, /图片保存失败/)
    for (const row of rows) {
      assert.equal(row.type, 'image')
      assert.equal(join(row.file_path, '..'), folder)
      assert.deepEqual([...readFileSync(row.file_path).subarray(0, 3)], [0xff, 0xd8, 0xff])
    }
    assert.deepEqual(readdirSync(folder).sort(), rows.map((row) => row.file_path.slice(folder.length + 1)).sort())
  })
})
