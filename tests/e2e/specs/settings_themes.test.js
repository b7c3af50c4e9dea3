import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { waitFor } from '../support/program.js'
import { flipSwitch, openSettingsWindow, showSection } from '../support/settingsWindow.js'
import { listStarted } from '../support/listPage.js'
import { animationsEnded, clickAtRest } from '../support/settled.js'

// The effect select's options, in their order.
const EFFECTS = ['none', 'star', 'starry-sky', 'orb', 'aurora', 'ember']
const LAYERS = '.star-field, .orb-background, .aurora-background, .ember-background'

describe('the themes section and the background animations', () => {
  let desktop
  let list
  let settings
  let dataFolder

  const stored = () => JSON.parse(readFileSync(join(dataFolder, 'settings.json'), 'utf8'))
  // The background layers and canvases a window holds, by class.
  const layers = (page) =>
    page.evaluate((selector) => [...document.querySelectorAll(selector)].map((e) => e.classList[0]), LAYERS)
  const canvases = (page) => page.evaluate(() => [...document.querySelectorAll('canvas')].map((e) => e.classList[0]))
  const bothWindows = () => Promise.all([layers(list), layers(settings)])
  const themeVariable = (page, name) =>
    page.evaluate((name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim(), name)

  async function chooseEffect(effect) {
    // The selects take no input while a save runs.
    await settings.waitForFunction(() => !document.querySelector('[data-section="themes"] .n-base-selection--disabled'), { polling: 50 })
    await clickAtRest(settings, '[data-control="backgroundAnimationEffect"]')
    await settings.waitForSelector('.n-base-select-option')
    // The options grow out of the select; a click lands where they stay.
    await animationsEnded(settings)
    const options = await settings.$$('.n-base-select-option')
    assert.equal(options.length, EFFECTS.length)
    await options[EFFECTS.indexOf(effect)].click()
    await waitFor(`the effect ${effect} to be stored`, async () => stored().backgroundAnimationEffect === effect)
  }

  before(async () => {
    desktop = await startDesktop({ settings: { autoHideWindow: false, backgroundAnimationEffect: 'orb' } })
    list = desktop.list
    dataFolder = join(desktop.session.folders.data, 'com.marn.Vellumine')
    await listStarted(list)
    settings = await openSettingsWindow(desktop, '.settings-menu .n-menu-item-content')
    await showSection(settings, 3, 'themes')
  })

  after(() => desktop?.stop())

  test('the stored effect shows behind each page and takes no clicks', async () => {
    await waitFor('the orbs in both windows', async () => {
      const [inList, inSettings] = await bothWindows()
      return inList.join() === 'orb-background' && inSettings.join() === 'orb-background'
    })
    // The page's own controls, not the layer, are under the pointer.
    const hit = await settings.$eval('[data-control="enableAnimationEffects"]', (e) => {
      const box = e.getBoundingClientRect()
      return e.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2))
    })
    assert.equal(hit, true)
    const layer = await list.$eval('.orb-background', (e) => {
      const style = getComputedStyle(e)
      return [style.position, style.zIndex, style.pointerEvents]
    })
    assert.deepEqual(layer, ['fixed', '0', 'none'])
  })

  test('switching animations off removes the layer in every window; on again brings back the saved effect', async () => {
    await flipSwitch(settings, 'enableAnimationEffects')
    await waitFor('no layer in either window', async () => (await bothWindows()).every((found) => found.length === 0))
    assert.equal(await settings.$('[data-control="backgroundAnimationEffect"]'), null)
    assert.equal(await themeVariable(list, '--animation-duration'), '0ms')
    // The store writes the file a moment after the windows change; the duration is set last.
    await waitFor('the switch to be stored', async () => stored().animationDuration === 0)
    assert.deepEqual([stored().enableAnimationEffects, stored().animationDuration, stored().backgroundAnimationEffect], [false, 0, 'orb'])

    await flipSwitch(settings, 'enableAnimationEffects')
    await waitFor('the orbs back in both windows', async () =>
      (await bothWindows()).every((found) => found.join() === 'orb-background'))
    assert.equal(await themeVariable(list, '--animation-duration'), '350ms')
  })

  test('orb then aurora leaves one canvas in each window', async () => {
    await chooseEffect('aurora')
    for (const page of [list, settings]) {
      await waitFor('the aurora alone', async () => (await canvases(page)).join() === 'aurora-canvas')
    }
    // The aurora's canvas is drawn, not just present.
    const drawn = await list.$eval('.aurora-canvas', (canvas) => {
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height)
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) return true
      return false
    })
    assert.equal(drawn, true)
  })

  test('a theme block click recolours every open window', async () => {
    const blockBackground = await settings.$eval('.theme-block[data-theme="dark"]', (e) => e.style.getPropertyValue('--block-background'))
    const before = await themeVariable(list, '--theme-universal-background')
    assert.notEqual(before, blockBackground)

    await clickAtRest(settings, '.theme-block[data-theme="dark"]')
    for (const page of [list, settings]) {
      await waitFor('the dark background', async () => (await themeVariable(page, '--theme-universal-background')) === blockBackground)
    }
    assert.deepEqual(await settings.$$eval('.theme-selected', (blocks) => blocks.map((b) => b.dataset.theme)), ['dark'])
    await waitFor('the theme to be stored', async () => stored().theme === 'dark')

    await clickAtRest(settings, '.theme-block[data-theme="light"]')
    await waitFor('the light background in the list', async () => (await themeVariable(list, '--theme-universal-background')) === before)
  })

  test("the custom block's button opens the theme editor and leaves the applied theme", async () => {
    await waitFor('the light theme stored', async () => stored().theme === 'light')
    await clickAtRest(settings, '[data-control="editCustomTheme"]')
    const editor = await desktop.program.page('/theme-editor')
    assert.ok(editor)
    assert.deepEqual(await settings.$$eval('.theme-selected', (blocks) => blocks.map((b) => b.dataset.theme)), ['light'])
    assert.equal(stored().theme, 'light')
  })
})
