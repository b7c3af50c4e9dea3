// A window whose render process ends (a crash, the out-of-memory killer, kill -9) loads its page
// again by itself, and every copy made meanwhile becomes a row, once and in order, without a
// restart. A page that keeps ending is left alone after a bound, and the user hears of it.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { assertInReadOrder, holdPage, lengthsRead, rowOfEveryCopyRead, startAgain } from '../support/keptCopies.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, waitFor, withOutputOf } from '../support/program.js'
import { killPageProcess, pageAgain, pageProcess, pageProcesses } from '../support/renderProcesses.js'
import { animationsEnded } from '../support/settled.js'
import { openSettingsWindow } from '../support/settingsWindow.js'
import { copyToClipboard } from '../support/xclip.js'

// Screenshots for a person to look at; never part of the repository.
const shots = process.env.VELLUMINE_SHOTS ?? join(tmpdir(), 'vellumine-shots')
const PREFIX = 'render-ends '
const LIST_READY = '[data-page="list"]'
const LEFT_ALONE = JSON.parse(readFileSync(new URL('../../../resources/locales/zhCN.json', import.meta.url), 'utf8')).pages.list
  .pageEndedRepeatedlyHint

// Runs BODY with a desktop of its own, which ends with it however it went. The list window stays
// shown beside the others.
async function withDesktop(body) {
  const desktop = await startDesktop({ notifications: true, settings: { autoHideWindow: false } })
  try {
    await listStarted(desktop.list)
    await body(desktop)
  } finally {
    await desktop.stop()
  }
}

// Copies of lengths of their own, each waited for until the host has read it.
function copier({ session, program }) {
  let made = 0
  return {
    made: () => made,
    async copy(count = 1) {
      for (let i = 0; i < count; i++) {
        const text = PREFIX + 'x'.repeat(++made)
        await copyToClipboard(session, text)
        await waitFor(`copy ${made} read`, async () => lengthsRead(program).includes(text.length)).catch(withOutputOf(program))
      }
    },
  }
}

// Opens window LABEL at URL as the window service does; answers its page once it shows READY.
async function openWindow({ program, list }, label, url, ready) {
  await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label, url, width: 650, height: 500, incognito: true } })
  const page = await program.page(new URL(url, 'app://localhost').pathname)
  await page.waitForSelector(ready)
  return page
}

// The list page in a new page of the list window, started.
async function listAgain(program, list) {
  const page = await pageAgain(program, '/list', list, LIST_READY)
  await listStarted(page)
  return page
}

async function showList(page) {
  await invokeIn(page, 'plugin:window|show', { label: 'list' })
  await waitFor('the list window shown', async () => (await invokeIn(page, 'plugin:window|is_visible', { label: 'list' })) === true)
}

const logLines = (program, pattern) => program.output.join('').split('\n').filter((line) => pattern.test(line))

describe('a window whose render process ends', () => {
  test('each window comes back, the list first, and every copy made meanwhile is a row once, in order, without a restart', () =>
    withDesktop(async (desktop) => {
      const { session, program, notifications } = desktop
      let { list } = desktop
      mkdirSync(shots, { recursive: true })
      await showList(list)
      const copies = copier(desktop)
      await copies.copy(2)

      const note = join(session.folders.home, 'note.txt')
      writeFileSync(note, 'A note to look at again\n')
      const preview = `/preview?filePath=${encodeURIComponent(note)}&isFolder=false`
      const satellites = [
        ['settings', '/settings', await openSettingsWindow(desktop), '[data-section="general"]'],
        ['tags', '/tags', await openWindow(desktop, 'tags', '/tags', '[data-test="panel-toggle"]'), '[data-test="panel-toggle"]'],
        ['itemSearch', '/item-search', await openWindow(desktop, 'itemSearch', '/item-search', '#search-input'), '#search-input'],
        ['preview', '/preview', await openWindow(desktop, 'preview', preview, '.text-view'), '.text-view'],
      ]

      // The list page in the middle of storing: it was sent two copies and stored neither.
      await holdPage(list)
      await copies.copy(2)
      await killPageProcess(program, 'list')
      // Read while its page is gone or loading again.
      await copies.copy(2)
      list = await listAgain(program, list)
      await copies.copy()
      await animationsEnded(list)
      await list.screenshot({ path: join(shots, 'render-ends-list-back.png') })

      for (const [label, path, page, ready] of satellites) {
        await killPageProcess(program, label)
        await copies.copy()
        const back = await pageAgain(program, path, page, ready)
        // What it shows is what it showed, and its bridge answers.
        assert.equal(back.url(), page.url())
        assert.equal(typeof (await invokeIn(back, 'plugin:app|version')), 'string')
        await back.screenshot({ path: join(shots, `render-ends-${label}-back.png`) })
      }
      await copies.copy()

      const read = lengthsRead(program)
      assert.equal(read.length, copies.made())
      const rows = await rowOfEveryCopyRead(list, PREFIX, new Set(read))
      assertInReadOrder(rows, read)
      // The same program all along, each window's page loaded once more, and nothing for the user to hear.
      assert.equal(program.child.exitCode, null)
      for (const label of ['list', ...satellites.map(([label]) => label)]) {
        assert.equal(pageProcesses(program, label).length, 2, label)
        const ended = new RegExp(`window ${label}: its render process ended \\(killed, exit code 9\\); its page loads again$`)
        assert.equal(logLines(program, ended).length, 1, label)
      }
      assert.deepEqual(notifications.shown(), [])
    }))

  // LABEL's page ends at every load. Left alone, the list window is hidden and loads again once
  // shown; a window a page opened is closed, and opens again.
  const cases = [
    {
      label: 'list',
      path: '/list',
      ready: LIST_READY,
      open: async (desktop) => {
        await showList(desktop.list)
        return openWindow(desktop, 'tags', '/tags', '[data-test="panel-toggle"]')
      },
      async leftAlone(desktop, other, ended) {
        const { program } = desktop
        assert.equal(await invokeIn(other, 'plugin:window|is_visible', { label: 'list' }), false)
        const copies = copier(desktop)
        await copies.copy(2)
        await invokeIn(other, 'plugin:window|show', { label: 'list' })
        await pageProcess(program, 'list', 4)
        const list = await listAgain(program, ended)
        await rowOfEveryCopyRead(list, PREFIX, new Set(lengthsRead(program)))
        await animationsEnded(list)
        await list.screenshot({ path: join(shots, 'render-ends-list-shown-again.png') })
      },
    },
    {
      label: 'settings',
      path: '/settings',
      ready: '[data-section="general"]',
      open: async (desktop) => {
        await openSettingsWindow(desktop)
        return desktop.list
      },
      async leftAlone(desktop) {
        const labels = () => invokeIn(desktop.list, 'plugin:window|get_all_windows')
        await waitFor('the settings window closed', async () => !(await labels()).includes('settings'))
        const settings = await openSettingsWindow(desktop)
        await settings.screenshot({ path: join(shots, 'render-ends-settings-opened-again.png') })
      },
    },
  ]
  for (const { label, path, ready, open, leftAlone } of cases) {
    test(`a ${label} page that ends at every load is loaded again three times, then left alone with a notice`, () =>
      withDesktop(async (desktop) => {
        const { program, notifications } = desktop
        mkdirSync(shots, { recursive: true })
        const other = await open(desktop)
        const title = await invokeIn(other, 'plugin:window|title', { label })

        // Each page ends once it has loaded.
        let page = await program.page(path)
        for (let known = 0; known < 4; ) {
          known = await killPageProcess(program, label, known)
          if (known < 4) page = await pageAgain(program, path, page, ready)
        }
        const [notice] = await notifications.waitFor(1)
        assert.deepEqual(notice, { appName: 'Vellumine', icon: '', summary: 'Vellumine', body: LEFT_ALONE.replace('{window}', title) })
        // Loaded again after each of the first three ends, and not after the fourth.
        assert.equal(pageProcesses(program, label).length, 4)
        assert.equal(logLines(program, new RegExp(`window ${label}: its render process ended .*; its page loads again`)).length, 3)
        const leftLine = new RegExp(`window ${label}: its render process ended \\(killed, exit code 9\\), 4 times in a row`)
        assert.equal(logLines(program, leftLine).length, 1)
        await leftAlone(desktop, other, page)
      }))
  }

  // A logout ends every process of the session: the render processes end while the program ends.
  test('pages whose render processes end while the program ends are not loaded again, and what the list did not store is a row once at the next start', () =>
    withDesktop(async (desktop) => {
      const { session, program, list } = desktop
      await openSettingsWindow(desktop)
      const copies = copier(desktop)
      await copies.copy()
      // The list page stores nothing more: the end waits for it a moment.
      await holdPage(list)
      await copies.copy(2)
      const renderers = await Promise.all(['list', 'settings'].map((label) => pageProcess(program, label)))
      const ending = /ending on signal 15/
      const heard = new Promise((resolve) => {
        const look = (text) => ending.test(text) && resolve()
        program.child.stdout.on('data', look)
        program.child.stderr.on('data', look)
      })
      program.child.kill('SIGTERM')
      await heard
      for (const id of renderers) process.kill(id, 'SIGKILL')
      assert.deepEqual(await program.exited, { code: 0, signal: null })

      const output = program.output.join('')
      const afterEnd = output.slice(output.search(ending)).split('\n')
      const ended = afterEnd.filter((line) => /window (list|settings): its render process ended/.test(line))
      assert.ok(ended.length > 0, `no end of a render process was heard while the program ended:\n${output}`)
      assert.deepEqual(ended.filter((line) => /loads again/.test(line)), [])
      assert.deepEqual(afterEnd.filter((line) => /its page runs in process/.test(line)), [])

      const next = await startAgain(session)
      try {
        const read = lengthsRead(program)
        assertInReadOrder(await rowOfEveryCopyRead(next.list, PREFIX, new Set(read)), read)
      } finally {
        await next.program.stop()
      }
    }))
})
