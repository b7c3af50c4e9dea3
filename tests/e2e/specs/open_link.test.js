import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { openCardMenu } from '../support/listMenu.js'
import { invokeIn, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'

const locales = new URL('../../../resources/locales/', import.meta.url).pathname
const failedTexts = ['zhCN', 'enUS'].map((name) => JSON.parse(readFileSync(join(locales, `${name}.json`), 'utf8')).pages.list.openLinkFailedMsg)

// What the program's path holds in place of a browser.
const SYSTEMS = [
  ['no xdg-open and no browser', () => {}],
  // As xdg-open ends where it finds nothing to open the address with.
  ['an xdg-open that finds no browser', (folder) => {
    writeFileSync(join(folder, 'xdg-open'), `#!/bin/sh\necho "xdg-open: no method available for opening '$1'" >&2\nexit 3\n`)
    chmodSync(join(folder, 'xdg-open'), 0o755)
  }],
]

for (const [system, lay] of SYSTEMS) {
  describe(`open link on a system with ${system}`, () => {
    let desktop
    let list
    let folder

    before(async () => {
      folder = mkdtempSync(join(tmpdir(), 'vellumine-no-browser-'))
      lay(folder)
      desktop = await startDesktop({
        settings: { autoHideWindow: false },
        env: { PATH: folder, BROWSER: undefined, DEFAULT_BROWSER: undefined },
      })
      list = desktop.list
      await listStarted(list)
      await invokeIn(list, 'plugin:window|show', { label: 'list' })
    })

    after(async () => {
      await desktop?.stop()
      rmSync(folder, { recursive: true, force: true })
    })

    test('the card menu says on the page that the link could not be opened', async () => {
      const link = 'https://example.org/nowhere-to-open'
      await copyToClipboard(desktop.session, link)
      const id = await waitFor('the link card', () =>
        list.evaluate((link) => [...document.querySelectorAll('.clipboard-card')].find((card) => card.textContent.includes(link))?.id, link),
      )
      const entries = await openCardMenu(list, id)
      assert.ok(entries.some(([action]) => action === 'openLink'), JSON.stringify(entries))
      await list.click('.context-menu [data-action="openLink"]')
      await waitFor('the message on the page', () =>
        list.$$eval('.n-message__content', (all) => all.map((node) => node.textContent.trim())).then((texts) => texts.some((text) => failedTexts.includes(text))),
      )
    })
  })
}
