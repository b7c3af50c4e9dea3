import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { answerFileDialog } from '../support/fileDialog.js'
import { waitFor } from '../support/program.js'
import { openSettingsWindow, showSection } from '../support/settingsWindow.js'
import { clickAtRest } from '../support/settled.js'

describe('the theme editor window', () => {
  let desktop
  let list
  let settings
  let editor
  let dataFolder
  let files

  const storedTheme = () => JSON.parse(readFileSync(join(dataFolder, 'customTheme.json'), 'utf8'))
  const variable = (page, name) =>
    page.evaluate((name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim(), name)
  const customBlockTitle = () =>
    settings.$eval('[data-theme="custom"]', (e) => e.style.getPropertyValue('--block-title').trim())

  async function openSection(page, selector) {
    const item = await page.$(`${selector}`)
    const open = await item.evaluate((e) => e.classList.contains('n-collapse-item--active'))
    if (open) return
    await page.click(`${selector} .n-collapse-item__header-main`)
    // Its fields move while the section expands: a click then can miss the one it aims at.
    await page.waitForFunction(
      (selector) => {
        const item = document.querySelector(selector)
        return item.classList.contains('n-collapse-item--active') && !item.querySelector('[class*="expand-transition-enter"]')
      },
      { polling: 50 },
      selector,
    )
  }

  // Sets FIELD's colour through its picker's RGB inputs, as a user types them.
  async function pickColor(field, [red, green, blue]) {
    const section = field.startsWith('wavesurfer') ? 'audio' : field.split('.')[0]
    await openSection(editor, `[data-section="${section}"]`)
    await editor.click(`[data-field="${field}"] .n-color-picker`)
    await editor.waitForSelector('.n-color-picker-panel .n-input-group input', { visible: true })
    for (const [index, value] of [red, green, blue].entries()) {
      const input = (await editor.$$('.n-color-picker-panel .n-input-group input'))[index]
      await input.click()
      await input.evaluate((e) => e.select())
      await editor.keyboard.type(String(value))
      await editor.keyboard.press('Enter')
    }
    await editor.click('.toolbar')
    await editor.waitForSelector('.n-color-picker-panel', { hidden: true })
    const shown = await editor.$eval(`[data-field="${field}"] .n-color-picker__value`, (e) => e.textContent.trim())
    assert.match(shown, new RegExp(`^rgba\\(${red}, ${green}, ${blue}, 1\\)$`))
    return shown
  }

  async function saveAndSeeMessage() {
    await editor.click('[data-test="save"]')
    await editor.waitForFunction(() => document.querySelector('.n-message')?.textContent.includes('保存成功'), { polling: 50 })
  }

  before(async () => {
    files = mkdtempSync(join(tmpdir(), 'theme-files-'))
    desktop = await startDesktop({ fileManager: true, settings: { theme: 'custom', autoHideWindow: false } })
    list = desktop.list
    dataFolder = join(desktop.session.folders.data, 'com.marn.Vellumine')
    settings = await openSettingsWindow(desktop)
    await showSection(settings, 3, 'themes')
    await clickAtRest(settings, '[data-theme="custom"] [data-control="editCustomTheme"]')
    editor = await desktop.program.page('/theme-editor')
    await editor.waitForSelector('[data-page="themeEditor"] [data-section="titleBar"]')
  })

  after(async () => {
    await desktop?.stop()
    rmSync(files, { recursive: true, force: true })
  })

  test('opens from the settings window at its size, showing the stored custom theme', async () => {
    const [width, height] = await editor.evaluate(() => [window.innerWidth, window.outerHeight])
    assert.ok(width >= 1000 && height >= 700, `${width} x ${height}`)
    const stored = storedTheme().colors.titleBar.backgroundColor
    await waitFor('the stored colours in the preview', async () =>
      (await variable(editor, '--preview-titleBar-backgroundColor')) === stored)
  })

  test('with the custom theme applied, a saved colour recolours every window at once', async () => {
    const colour = await pickColor('titleBar.backgroundColor', [12, 200, 140])
    // Picked, not yet saved: only the editor's preview shows it.
    assert.equal(await variable(editor, '--preview-titleBar-backgroundColor'), colour)
    assert.notEqual(await variable(list, '--theme-titleBar-backgroundColor'), colour)

    await saveAndSeeMessage()
    assert.equal(storedTheme().colors.titleBar.backgroundColor, colour)
    for (const [name, page] of [['list', list], ['settings', settings], ['editor', editor]]) {
      await waitFor(`the new title bar colour in the ${name} window`, async () =>
        (await variable(page, '--theme-titleBar-backgroundColor')) === colour)
    }
  })

  test('with the light theme applied, a save changes only the custom block of the settings window', async () => {
    await clickAtRest(settings, '[data-theme="light"]')
    const light = 'rgb(239,239,239)'
    await waitFor('the light theme in the list window', async () =>
      (await variable(list, '--theme-titleBar-backgroundColor')) === light)

    const colour = await pickColor('titleBar.backgroundColor', [200, 30, 60])
    await saveAndSeeMessage()
    await waitFor('the custom block to show the saved colour', async () => (await customBlockTitle()) === colour)
    for (const page of [list, settings, editor]) assert.equal(await variable(page, '--theme-titleBar-backgroundColor'), light)
  })

  test('export writes the edited colours; the dialog shows the file in the file manager', async () => {
    await editor.click('[data-test="export"]')
    await answerFileDialog(desktop.session, '导出主题', join(files, 'exported'))
    const path = join(files, 'exported.vlth')
    await editor.waitForFunction((path) => document.querySelector('.n-dialog')?.textContent.includes(path), { polling: 50 }, path)
    const written = readFileSync(path, 'utf8')
    assert.deepEqual(JSON.parse(written), storedTheme().colors)
    assert.equal(written, JSON.stringify(JSON.parse(written)))

    await editor.click('.n-dialog__action .n-button:not(.n-button--primary-type)')
    await waitFor('the file manager to be asked', async () => desktop.fileManager.shown.length > 0)
    assert.deepEqual(desktop.fileManager.shown[0].uris, [pathToFileURL(path).href])
    await editor.waitForSelector('.n-dialog', { hidden: true })
  })

  test('import lays a file over the edited colours; a damaged file changes nothing', async () => {
    const before = storedTheme()
    const titleBar = { backgroundColor: 'rgb(1,2,3)', btnHoverBackgroundColor: 'rgb(4,5,6)', closeBtnHoverBackgroundColor: 'rgb(7,8,9)' }
    writeFileSync(join(files, 'bar.vlth'), JSON.stringify({ titleBar }))
    await editor.click('[data-test="import"]')
    await answerFileDialog(desktop.session, '导入主题', join(files, 'bar.vlth'))
    await waitFor('the imported colour in the preview', async () =>
      (await variable(editor, '--preview-titleBar-backgroundColor')) === 'rgb(1,2,3)')
    assert.equal(await variable(editor, '--preview-menuBar-background'), before.colors.menuBar.background)

    writeFileSync(join(files, 'broken.vlth'), '{"titleBar": ')
    await editor.click('[data-test="import"]')
    await answerFileDialog(desktop.session, '导入主题', join(files, 'broken.vlth'))
    await editor.waitForFunction(() => document.querySelector('.n-message-container')?.textContent.includes('主题文件读取失败'), { polling: 50 })
    assert.equal(await variable(editor, '--preview-titleBar-backgroundColor'), 'rgb(1,2,3)')
    // Only a save writes the stored theme.
    assert.deepEqual(storedTheme(), before)
  })

  test('the waveform of the audio sample follows the edited wave colour', async () => {
    await openSection(editor, '[data-sample="audio"]')
    // Red pixels in the waveform's canvases: none before, some once the wave colour is red.
    const redPixels = () =>
      editor.evaluate(() => {
        const host = document.querySelector('[data-test="wave-box"] > div')
        let count = 0
        for (const canvas of host?.shadowRoot?.querySelectorAll('canvas') ?? []) {
          if (!canvas.width || !canvas.height) continue
          const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height)
          for (let i = 0; i < data.length; i += 4) if (data[i] > 200 && data[i + 1] < 60 && data[i + 2] < 60 && data[i + 3] > 200) count++
        }
        return count
      })
    await editor.waitForFunction(() => document.querySelector('[data-test="audio-duration"]')?.textContent === '00:04', { polling: 100 })
    assert.equal(await redPixels(), 0)
    await pickColor('wavesurfer.waveColor', [255, 0, 0])
    await waitFor('a red waveform', async () => (await redPixels()) > 100)
  })
})
