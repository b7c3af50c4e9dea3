// No command holds up the others: a pipe, a hung disk or a server that never answers leaves a
// page's other calls, another window, the copies and the program's end as they would be without it.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { execFileSync } from 'node:child_process'
import { dirname, join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { executable, invokeIn, waitFor, withOutputOf } from '../support/program.js'
import { endProcesses, isRunning, processesRunning, processesWithEnvironment } from '../support/processes.js'
import { noStrace, stallingProgram, tracedHost } from '../support/stalledPaths.js'
import { copyToClipboard } from '../support/xclip.js'

// Takes every connection on 127.0.0.1 and never answers; counts them.
function startSilentServer() {
  const sockets = new Set()
  const server = createServer((socket) => {
    sockets.add(socket)
    socket.on('error', () => {})
    socket.on('close', () => sockets.delete(socket))
  })
  let accepted = 0
  server.on('connection', () => accepted++)
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
    accepted: () => accepted,
    stop: () => {
      for (const socket of sockets) socket.destroy()
      return new Promise((done) => server.close(done))
    },
  })))
}

// Starts PAGE's title fetches of COUNT links to SERVER, each noting its answer in window.titles.
const fetchTitles = (page, server, count) =>
  page.evaluate((urls) => {
    window.titles = []
    for (const url of urls)
      window.__vellumine.invoke('fetch_page_title', { url }).then((title) => window.titles.push(title), (error) => window.titles.push(String(error)))
  }, Array.from({ length: count }, (_, i) => server.url(`/page-${i}`)))

const titlesAnswered = (page) => page.evaluate(() => window.titles.length)

const storedCopies = (page, text) =>
  invokeIn(page, 'plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n FROM clipboard_items WHERE content = $1', values: [text] })
    .then((rows) => (Array.isArray(rows) ? rows[0].n : 0))

// A second window of the program, with its bridge up.
async function openSecondWindow(program, list) {
  await invokeIn(list, 'plugin:webview|create_webview_window', { options: { label: 'second', url: '/tags', width: 400, height: 300 } })
  const second = await program.page('/tags')
  await second.waitForFunction(() => !!window.__vellumine, { polling: 50 })
  return second
}

describe('a call that waits on the outside world', () => {
  test('an append to a named pipe fails at once, the next call answers, and SIGTERM ends the program while titles and a plugin that ignores it still wait', async (t) => {
    const server = await startSilentServer()
    // The helper picks what it does by its file name.
    const pluginFolder = mkdtempSync(join(tmpdir(), 'vellumine-plugins-'))
    mkdirSync(join(pluginFolder, 'stubborn', 'rust'), { recursive: true })
    symlinkSync(join(dirname(executable), 'test-helpers', 'plugin_test_helper'), join(pluginFolder, 'stubborn', 'rust', 'ignores_term'))
    const desktop = await startDesktop({ settings: { pluginPath: pluginFolder } })
    let plugin
    try {
      const { program, list, session } = desktop
      await listStarted(list)
      const pipe = join(session.root, 'pipe')
      execFileSync('mkfifo', [pipe])
      const answers = await list.evaluate(async (pipe) => {
        const host = window.__vellumine
        const appended = host.invoke('plugin:fs|write_text_file', { path: pipe, data: 'x', options: { append: true } }).catch(String)
        const next = await host.invoke('plugin:os|platform', {})
        return { appended: await appended, next }
      }, pipe)
      assert.deepEqual(answers, { appended: `failed to open file at path: ${pipe} with error: No such device or address`, next: 'linux' })

      // A settings change the store saves a moment later, and calls that wait on a server that never answers.
      await list.evaluate(async () => {
        await window.__vellumine.invoke('plugin:store|load', { path: 'settings.json' })
        await window.__vellumine.invoke('plugin:store|set', { path: 'settings.json', key: 'maxHistoryItems', value: 321 })
      })
      await fetchTitles(list, server, 4)
      await waitFor('the fetches to reach the server', async () => server.accepted() >= 4).catch(withOutputOf(program))
      assert.equal(await titlesAnswered(list), 0)
      await list.evaluate(() => {
        void window.__vellumine.invoke('invoke_external_plugin', { pluginId: 'stubborn', pluginName: 'ignores_term', cmd: 'go', payload: null })
      })
      const noted = join(session.folders.data, 'com.marn.Vellumine', 'helper.pid')
      plugin = await waitFor('the plugin to run', async () => Number(readFileSync(noted, 'utf8')) || undefined).catch(withOutputOf(program))

      const sent = Date.now()
      program.child.kill('SIGTERM')
      assert.deepEqual(await program.exited, { code: 0, signal: null })
      // What it waits on never answers, so an end at all shows it was given up; how soon is a
      // figure of `scripts/bench bridge`.
      t.diagnostic(`ended ${Date.now() - sent} ms after the signal`)
      const settings = JSON.parse(readFileSync(join(session.folders.data, 'com.marn.Vellumine', 'settings.json'), 'utf8'))
      assert.equal(settings.maxHistoryItems, 321)
      assert.deepEqual(readdirSync(session.folders.runtime).filter((name) => name.endsWith('.lock')), [])
      assert.ok(!isRunning(plugin), 'the plugin ended with the program')
    } finally {
      await desktop.stop()
      await server.stop()
      // Left running only when the program failed to end it.
      if (plugin && isRunning(plugin)) process.kill(plugin, 'SIGKILL')
      rmSync(pluginFolder, { recursive: true, force: true })
    }
  })

  test('20 titles from a server that never answers leave selects of the list and of another window and a later copy answered while they wait', async () => {
    const server = await startSilentServer()
    const desktop = await startDesktop()
    try {
      const { program, list, session } = desktop
      await listStarted(list)
      const second = await openSecondWindow(program, list)
      await fetchTitles(list, server, 20)
      await waitFor('the fetches to reach the server', async () => server.accepted() >= 20).catch(withOutputOf(program))

      const select = { db: 'sqlite:clipboard.db', query: 'SELECT count(*) AS n FROM clipboard_items', values: [] }
      for (const page of [list, second]) assert.equal(typeof (await invokeIn(page, 'plugin:sql|select', select))[0].n, 'number')
      const text = 'copied while twenty titles wait'
      await copyToClipboard(session, text)
      await waitFor('the copy to be stored', async () => (await storedCopies(list, text)) === 1).catch(withOutputOf(program))
      // All of it came while every fetch still waited on the server.
      assert.equal(await titlesAnswered(list), 0)
    } finally {
      await desktop.stop()
      await server.stop()
    }
  })
})

describe('short calls queued behind a slow one', () => {
  test('count what their arguments parse to, so the host refuses them at its bound', async () => {
    // 16 MiB for one window, 32 for all, 8 of its own.
    const desktop = await startDesktop({ env: { VELLUMINE_TEST_MESSAGE_BUDGET: '16 32 8' } })
    try {
      const { list } = desktop
      await listStarted(list)
      const answers = await list.evaluate(async () => {
        const host = window.__vellumine
        const slow = host.invoke('plugin:sql|select', {
          db: 'sqlite:clipboard.db',
          query: 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000000) SELECT count(*) AS n FROM c',
          values: [],
        })
        // 42 KB of text each, that parses to well over 1 MiB.
        const values = Array.from({ length: 21000 }, () => ({}))
        const calls = Array.from({ length: 132 }, () => host.invoke('plugin:os|platform', { values }).then(() => 'ok', String))
        await slow
        return Promise.all(calls)
      })
      const accepted = answers.filter((answer) => answer === 'ok').length
      const refusals = new Set(answers.filter((answer) => answer !== 'ok'))
      assert.deepEqual([...refusals], ['the arguments of plugin:os|platform are too large: the host holds at most 16 MiB of large messages for one window'])
      assert.ok(accepted > 0 && accepted <= 16, `${accepted} of 132 accepted`)
    } finally {
      await desktop.stop()
    }
  })
})

describe('restart from the tray menu', () => {
  test('with calls still waiting on a server, it ends the old process and brings up the new one', async (t) => {
    const server = await startSilentServer()
    const desktop = await startDesktop({ trayWatcher: true })
    let newProcess
    try {
      const { program, list, watcher } = desktop
      await listStarted(list)
      const item = await watcher.waitForItem()
      await fetchTitles(list, server, 4)
      await waitFor('the fetches to reach the server', async () => server.accepted() >= 4).catch(withOutputOf(program))

      const entries = await item.entries()
      // settings, watching, updates, about, restart, exit
      const clicked = Date.now()
      await item.click(entries.at(-2).id)
      assert.deepEqual(await program.exited, { code: 0, signal: null })
      // What it waits on never answers, so an end at all shows it was given up; how soon is a
      // figure of `scripts/bench bridge`.
      t.diagnostic(`ended ${Date.now() - clicked} ms after the click`)
      const withOutput = withOutputOf(program)
      // This session's program only: other spec files run programs of their own meanwhile.
      const restarted = () => {
        const ofThisSession = processesWithEnvironment(`XDG_DATA_HOME=${desktop.session.folders.data}`)
        return processesRunning(executable).find((id) => id !== program.child.pid && ofThisSession.includes(id))
      }
      newProcess = await waitFor('the restarted program', async () => restarted()).catch(withOutput)
      const starts = () => program.output.join('').split('列表页面初始化完成').length - 1
      await waitFor('the restarted program to set up', async () => starts() >= 2).catch(withOutput)
      assert.ok(isRunning(newProcess), 'the restarted program goes on')
    } finally {
      if (newProcess) await endProcesses([newProcess])
      await desktop.stop()
      await server.stop()
    }
  })
})

describe('a call that waits on a hung disk', () => {
  test("a file row's stalled stat leaves a text copied meanwhile stored and the page's other calls answered", { skip: noStrace }, async (t) => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-hung-'))
    const hung = join(folder, 'on-a-hung-mount.txt')
    writeFileSync(hung, 'x')
    const desktop = await startDesktop({ program: stallingProgram(folder, [hung]) })
    try {
      const { program, list, session } = desktop
      await listStarted(list)
      const second = await openSecondWindow(program, list)
      await list.evaluate((hung) => {
        window.checks = []
        const note = (what) => (answer) => window.checks.push([what, answer])
        window.__vellumine.invoke('check_paths_exist', { paths: [hung] }).then(note('paths'), note('paths'))
        window.__vellumine.invoke('plugin:fs|stat', { path: hung }).then(note('stat'), note('stat'))
      }, hung)
      assert.equal(await invokeIn(list, 'plugin:os|platform'), 'linux')
      assert.equal(await invokeIn(list, 'plugin:store|load', { path: 'settings.json' }) !== undefined, true)
      assert.equal(await invokeIn(second, 'plugin:os|platform'), 'linux')
      const text = 'copied while a stat waits'
      await copyToClipboard(session, text)
      await waitFor('the copy to be stored', async () => (await storedCopies(list, text)) === 1).catch(withOutputOf(program))
      // The stat still waits; the existence check may have given up on the path (null) by now.
      const checks = await list.evaluate(() => window.checks)
      assert.deepEqual(checks.filter(([what, answer]) => !(what === 'paths' && JSON.stringify(answer) === '[null]')), [])

      // The stat still waits; the program ends all the same. (strace itself stays until its delay
      // is over, holding the stalled thread as a hung mount would.)
      const host = tracedHost(program)
      const sent = Date.now()
      process.kill(host, 'SIGTERM')
      await waitFor('the program to end', async () => !isRunning(host))
      // What it waits on never answers, so an end at all shows it was given up; how soon is a
      // figure of `scripts/bench bridge`.
      t.diagnostic(`ended ${Date.now() - sent} ms after the signal`)
    } finally {
      desktop.program.child.kill('SIGKILL')
      await desktop.stop()
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
