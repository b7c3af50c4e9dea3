// A mount that stops answering holds only the work for its own paths: however often a file on it is
// checked, however many of its files are asked for, and whatever read, picture or remove stalls
// there, the other paths, the pictures and every window's calls answer at once.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFileSync, existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startDesktop } from '../support/desktop.js'
import { rowsLike } from '../support/keptCopies.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, waitFor, withOutputOf } from '../support/program.js'
import { openSettingsWindow } from '../support/settingsWindow.js'
import {
  PATH_CALLS,
  PER_MOUNT,
  READ_CALLS,
  holdPaths,
  leaveMount,
  mountOfItsOwn,
  noStrace,
  stallingProgram,
  threadsHeldOn,
  tracedHost,
} from '../support/stalledPaths.js'
import { tmpfsUnavailable } from '../support/tmpfs.js'
import { copyToClipboard } from '../support/xclip.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))
const assetUrl = (path) => `asset://localhost/${encodeURIComponent(path)}`

// Loads PATH as a picture in PAGE: its size, or "failed".
const loadPicture = (page, path) =>
  page.evaluate(
    (src) =>
      new Promise((resolve) => {
        const image = new Image()
        image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}`)
        image.onerror = () => resolve('failed')
        image.src = src
      }),
    assetUrl(path),
  )

// A folder with a file that answers, a picture, and the files the tracer holds.
function filesOfTest() {
  const folder = mkdtempSync(join(tmpdir(), 'vellumine-hung-'))
  const files = { folder, beside: join(folder, 'beside.txt'), picture: join(folder, 'dot.png') }
  writeFileSync(files.beside, 'answered')
  copyFileSync(join(fixtures, 'dot.png'), files.picture)
  return files
}

// Ends the tracer, and with it the program it holds; then the rest of the desktop, and the mount.
async function stopStalled(desktop, folder, mount) {
  desktop?.program.child.kill('SIGKILL')
  await desktop?.stop()
  if (mount) leaveMount(mount)
  rmSync(folder, { recursive: true, force: true })
}

describe('checks of a file on a hung mount', { skip: noStrace }, () => {
  for (const checks of [16, 100]) {
    test(`${checks} of them hold one thread and leave another file's check, a picture, a text read and the settings window's calls answered`, async () => {
      const files = filesOfTest()
      const hung = join(files.folder, 'on-a-hung-mount.txt')
      writeFileSync(hung, 'x')
      const desktop = await startDesktop({ program: stallingProgram(files.folder, [hung]) })
      try {
        const { program, list } = desktop
        await listStarted(list)
        const settings = await openSettingsWindow(desktop)
        const host = tracedHost(program)
        await list.evaluate(
          (hung, checks) => {
            window.hungChecks = []
            const note = (answer) => window.hungChecks.push(JSON.stringify(answer))
            for (let i = 0; i < checks; i++) window.__vellumine.invoke('check_paths_exist', { paths: [hung] }).then(note, note)
          },
          hung,
          checks,
        )
        await waitFor('a check held at the hung file', async () => threadsHeldOn(host, PATH_CALLS, hung) > 0).catch(withOutputOf(program))

        assert.deepEqual(await invokeIn(list, 'check_paths_exist', { paths: [files.beside] }), [true])
        assert.equal(await invokeIn(list, 'plugin:fs|read_text_file', { path: files.beside }), 'answered')
        assert.equal(await loadPicture(list, files.picture), '3x2')
        assert.equal(await invokeIn(settings, 'plugin:fs|exists', { path: files.beside }), true)
        assert.equal(await loadPicture(settings, files.picture), '3x2')
        // A refresh of rows that name it among others: those are answered, it is not found out.
        assert.deepEqual(await invokeIn(list, 'check_paths_exist', { paths: [hung, files.beside] }), [null, true])
        // Each check of it is answered as not found out, and one thread waits on it however often
        // it was asked for.
        const answered = await waitFor('every check answered', async () => {
          const answers = await list.evaluate(() => window.hungChecks)
          return answers.length === checks && answers
        })
        assert.deepEqual(new Set(answered), new Set(['[null]']))
        assert.equal(threadsHeldOn(host, PATH_CALLS, hung), 1)
      } finally {
        await stopStalled(desktop, files.folder)
      }
    })
  }
})

// What a page asks of the files on the hung mount: checks and reads of file cards, or pictures.
const askFor = {
  'file cards': (page, paths) =>
    page.evaluate((paths) => {
      for (const path of paths) {
        window.__vellumine.invoke('check_paths_exist', { paths: [path] })
        window.__vellumine.invoke('plugin:fs|read_text_file', { path }).catch(() => {})
      }
    }, paths),
  pictures: (page, paths) =>
    page.evaluate((sources) => {
      window.heldPictures = sources.map((src) => Object.assign(new Image(), { src }))
    }, paths.map(assetUrl)),
}

describe('many files on a mount that stops answering', { skip: noStrace || tmpfsUnavailable() }, () => {
  for (const [kind, ask] of Object.entries(askFor)) {
    for (const count of [PER_MOUNT, 20]) {
      test(`${count} ${kind} on it take its room alone: a local file's check, read and picture answer in every window`, async () => {
        const files = filesOfTest()
        const mount = mountOfItsOwn(files.folder)
        const hung = Array.from({ length: count }, (_, i) => join(mount, `card-${i}.png`))
        for (const path of hung) copyFileSync(files.picture, path)
        let desktop
        try {
          desktop = await startDesktop({ program: stallingProgram(files.folder, hung) })
          const { program, list } = desktop
          await listStarted(list)
          const settings = await openSettingsWindow(desktop)
          const host = tracedHost(program)
          // Half from each window: the pictures of every window went through one room before.
          await ask(list, hung.filter((_, i) => i % 2 === 0))
          await ask(settings, hung.filter((_, i) => i % 2 === 1))
          const held = Math.min(count, PER_MOUNT)
          await waitFor(`${held} threads held on the hung mount`, async () => threadsHeldOn(host, PATH_CALLS, hung) === held).catch(
            withOutputOf(program),
          )

          for (const page of [list, settings]) {
            assert.deepEqual(await invokeIn(page, 'check_paths_exist', { paths: [files.beside] }), [true])
            assert.equal(await invokeIn(page, 'plugin:fs|read_text_file', { path: files.beside }), 'answered')
            assert.equal(await loadPicture(page, files.picture), '3x2')
          }
          // Nothing more of the hung mount's work started meanwhile.
          assert.equal(threadsHeldOn(host, PATH_CALLS, hung), held)
        } finally {
          await stopStalled(desktop, files.folder, mount)
        }
      })
    }
  }
})

describe('a remove on a mount that stops answering', { skip: noStrace || tmpfsUnavailable() }, () => {
  test("holds only what comes after it on its path: the window's SQL, a local read and a new copy's row answer, then it is done in its order", async () => {
    const files = filesOfTest()
    const mount = mountOfItsOwn(files.folder)
    const picture = join(mount, 'Vellumine_20240101120000.jpg')
    const other = join(mount, 'other.txt')
    copyFileSync(files.picture, picture)
    writeFileSync(other, 'answers again')
    let desktop
    let hold
    try {
      desktop = await startDesktop()
      const { session, program, list } = desktop
      await listStarted(list)
      const host = program.child.pid
      // The pictures folder stops answering while the program runs, as a share that drops does.
      hold = await holdPaths(host, [picture])
      // As deleting a card removes its saved picture; then a look at the same path.
      await list.evaluate((path) => {
        window.fsAnswers = []
        const note = (what) => (value) => window.fsAnswers.push(`${what} ${JSON.stringify(value ?? null)}`)
        window.__vellumine.invoke('plugin:fs|remove', { path }).then(note('removed'), note('remove failed'))
        window.__vellumine.invoke('plugin:fs|exists', { path }).then(note('exists'), note('exists failed'))
      }, picture)
      await waitFor('the remove held', async () => threadsHeldOn(host, PATH_CALLS, picture) === 1).catch(withOutputOf(program))

      const select = { db: 'sqlite:clipboard.db', query: 'SELECT 1 AS n', values: [] }
      assert.deepEqual(await invokeIn(list, 'plugin:sql|select', select), [{ n: 1 }])
      assert.equal(await invokeIn(list, 'plugin:fs|read_text_file', { path: files.beside }), 'answered')
      const copied = 'copied while a remove waits on a hung mount'
      await copyToClipboard(session, copied)
      await waitFor("the new copy's row", async () => (await rowsLike(list, copied)).length === 1).catch(withOutputOf(program))
      assert.deepEqual(await list.evaluate(() => window.fsAnswers), [])
      assert.equal(existsSync(picture), true)

      await hold.release()
      const answers = await waitFor('the remove and the look after it answered', async () => {
        const got = await list.evaluate(() => window.fsAnswers)
        return got.length === 2 && got
      })
      assert.deepEqual(answers, ['removed null', 'exists false'])
      assert.equal(existsSync(picture), false)
      // The mount that answers again serves at once.
      assert.equal(await invokeIn(list, 'plugin:fs|read_text_file', { path: other }), 'answers again')
    } finally {
      await hold?.release()
      await desktop?.stop()
      leaveMount(mount)
      rmSync(files.folder, { recursive: true, force: true })
    }
  })
})

describe('reads that stall', { skip: noStrace }, () => {
  let files
  let desktop
  let list
  let settings
  let host

  before(async () => {
    files = filesOfTest()
    files.stalledPicture = join(files.folder, 'stalled.png')
    files.stalledFile = join(files.folder, 'stalled.bin')
    copyFileSync(join(fixtures, 'dot.png'), files.stalledPicture)
    writeFileSync(files.stalledFile, Buffer.alloc(1 << 20, 7))
    desktop = await startDesktop({ program: stallingProgram(files.folder, [files.stalledPicture, files.stalledFile], 'read,pread64') })
    list = desktop.list
    await listStarted(list)
    settings = await openSettingsWindow(desktop)
    host = tracedHost(desktop.program)
  })

  after(() => stopStalled(desktop, files.folder))

  test("a picture whose read stalls holds only itself: both windows' calls and other pictures answer", async () => {
    await list.evaluate((src) => {
      window.stalled = new Image()
      window.stalled.onload = window.stalled.onerror = () => (window.stalledDone = true)
      window.stalled.src = src
    }, assetUrl(files.stalledPicture))
    await waitFor("the picture's read held", async () => threadsHeldOn(host, READ_CALLS, files.stalledPicture) > 0).catch(withOutputOf(desktop.program))

    assert.equal(await invokeIn(list, 'plugin:os|platform'), 'linux')
    assert.equal(await invokeIn(settings, 'plugin:os|platform'), 'linux')
    assert.equal(await invokeIn(list, 'plugin:fs|read_text_file', { path: files.beside }), 'answered')
    assert.equal(await loadPicture(list, files.picture), '3x2')
    assert.equal(await loadPicture(settings, files.picture), '3x2')
    assert.equal(await list.evaluate(() => window.stalledDone ?? false), false)
  })

  test("an open file's read that stalls keeps the handle's next call behind it and holds none of the page's other calls", async () => {
    await list.evaluate(async (path) => {
      const vellumine = window.__vellumine
      const rid = await vellumine.invoke('plugin:fs|open', { path })
      window.handleCalls = []
      const note = (what) => () => window.handleCalls.push(what)
      vellumine.invoke('plugin:fs|read', { rid, len: 16 }).then(note('read'), note('read failed'))
      vellumine.invoke('plugin:fs|seek', { rid, offset: 0, whence: 0 }).then(note('seek'), note('seek failed'))
    }, files.stalledFile)
    await waitFor("the handle's read held", async () => threadsHeldOn(host, READ_CALLS, files.stalledFile) > 0).catch(withOutputOf(desktop.program))

    assert.equal(await invokeIn(list, 'plugin:os|platform'), 'linux')
    const select = { db: 'sqlite:clipboard.db', query: 'SELECT 1 AS n', values: [] }
    assert.deepEqual(await invokeIn(list, 'plugin:sql|select', select), [{ n: 1 }])
    assert.equal(await invokeIn(list, 'plugin:fs|read_text_file', { path: files.beside }), 'answered')
    assert.deepEqual(await list.evaluate(() => window.handleCalls), [])
  })
})
