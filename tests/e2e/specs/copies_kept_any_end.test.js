// Every copy the host reads is kept until the list page has stored it, however the program ends:
// a journal an older version left, a long round the page could not store, a second signal, kill -9,
// the X server gone, a watcher held by a hung disk. The list page is held (it runs nothing) where the
// copies must still be unstored when the program ends.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { executable, startProgram, waitFor, withOutputOf } from '../support/program.js'
import { isRunning, processesRunning } from '../support/processes.js'
import { copyToClipboard } from '../support/xclip.js'
import {
  assertInReadOrder,
  copyAtPace,
  holdPage,
  journalsHoldNothing,
  lengthsRead,
  rowOfEveryCopyRead,
} from '../support/keptCopies.js'

const dataFolder = (session) => join(session.folders.data, 'com.marn.Vellumine')

// The program started again in SESSION, with its list page's bridge up.
async function startAgain(session) {
  const program = await startProgram(session)
  const list = await program.page('/list')
  await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
  return { program, list }
}

// With the list page held, COUNT copies are made EVERY_MS apart, each of a length of its own; once
// the host has read the last, END(desktop, read) ends the program, READ being the lengths of the
// copies it read, in the order read. The next start must make a row of every one, once, in order.
async function copiesKeptThrough(end, { count, everyMs, desktop: options = {} }) {
  const desktop = await startDesktop(options)
  let next
  try {
    const { session, program, list } = desktop
    await listStarted(list)
    await holdPage(list)
    const prefix = `kept ${Math.random()} `
    const texts = Array.from({ length: count }, (_, i) => prefix + 'c'.repeat(i))
    await copyAtPace(session, texts, everyMs)
    await waitFor('the last copy read', async () => lengthsRead(program).includes(texts.at(-1).length)).catch(withOutputOf(program))
    const read = lengthsRead(program).filter((length) => length >= prefix.length)
    await end(desktop, read)

    next = await startAgain(session)
    assertInReadOrder(await rowOfEveryCopyRead(next.list, prefix, new Set(read)), read)
  } finally {
    await next?.program.stop()
    await desktop.stop()
  }
}

describe('copies an earlier run kept', () => {
  test('a journal of 1,500 copies that an older version left is stored whole, in order, and then holds nothing', async () => {
    const prefix = `kept by an older version ${Math.random()} `
    const from = Date.now() - 3_600_000
    const kept = Array.from({ length: 1500 }, (_, i) => ({ content: prefix + 'k'.repeat(i), copy_time: from + i, type: 'text' }))
    const desktop = await startDesktop({
      prepare: (session) => {
        mkdirSync(dataFolder(session), { recursive: true })
        writeFileSync(join(dataFolder(session), 'unstored_clipboard_changes.json'), JSON.stringify(kept))
      },
    })
    try {
      const rows = await rowOfEveryCopyRead(desktop.list, prefix, new Set(kept.map((change) => change.content.length)))
      assert.deepEqual(rows.map((row) => row.copy_time), kept.map((change) => change.copy_time))
      await waitFor('the journals emptied', async () => journalsHoldNothing(desktop.session))
    } finally {
      await desktop.stop()
    }
  })

  test('1,100 copies read while the list page stalls, then SIGTERM: the next start stores every one, in the order read', async () => {
    await copiesKeptThrough(
      async ({ program }, read) => {
        assert.ok(new Set(read).size > 1000, `the host read ${new Set(read).size} of 1,100 copies`)
        program.child.kill('SIGTERM')
        assert.deepEqual(await program.exited, { code: 0, signal: null })
      },
      { count: 1100, everyMs: 25 },
    )
  })
})

describe('a second signal while the program ends', () => {
  for (const second of ['SIGHUP', 'SIGTERM', 'SIGINT']) {
    test(`SIGTERM, then ${second} as it ends: it ends as it would have, and keeps every copy not yet stored`, async () => {
      await copiesKeptThrough(
        async ({ program }) => {
          program.child.kill('SIGTERM')
          await waitFor('the end begun', async () => program.output.join('').includes('ending on signal 15'))
          program.child.kill(second)
          assert.deepEqual(await program.exited, { code: 0, signal: null })
        },
        { count: 3, everyMs: 300 },
      )
    })
  }
})

describe('an end without a word', () => {
  const ends = [
    ['kill -9', (desktop) => desktop.program.child.kill('SIGKILL')],
    ['the X server ending', (desktop) => desktop.session.restartDisplay()],
  ]
  for (const [name, end] of ends) {
    test(`${name} right after a burst: every copy the host read before the last is a row after the next start, once, in order`, async () => {
      await copiesKeptThrough(
        async (desktop) => {
          const { session, program } = desktop
          // Once the host has read one more, it has done with each before it.
          const readSoFar = lengthsRead(program).length
          await copyToClipboard(session, `the last ${Math.random()}`)
          await waitFor('one more copy read', async () => lengthsRead(program).length > readSoFar)
          await end(desktop)
          await program.exited
        },
        { count: 60, everyMs: 50 },
      )
    })
  }
})

describe('a watcher held by a hung disk', () => {
  // The program runs under strace, which holds every look at the picture folder for five minutes,
  // as a hung network mount would, and notes each such call as it begins.
  const tracerOf = (id) => Number(/TracerPid:\s+(\d+)/.exec(readFileSync(`/proc/${id}/status`, 'utf8'))[1])
  const noStrace = spawnSync('strace', ['-V']).error ? 'needs strace' : false

  test('saving a picture there, then SIGTERM: the program ends and keeps the copies not yet stored', { skip: noStrace }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellumine-hung-pictures-'))
    const pictures = join(folder, 'pictures')
    const trace = join(folder, 'trace')
    const wrapper = join(folder, 'stalling-program')
    writeFileSync(wrapper, `#!/bin/sh
exec strace -f -qq --seccomp-bpf -o '${trace}' -P '${pictures}' -e trace=%stat,%file -e inject=%stat,%file:delay_enter=300s '${executable}' "$@"
`)
    chmodSync(wrapper, 0o755)
    try {
      await copiesKeptThrough(
        async ({ session, program }) => {
          await copyToClipboard(session, readFileSync(new URL('../fixtures/dot.png', import.meta.url)), 'image/png')
          await waitFor('the watcher held at the picture folder', async () => readFileSync(trace, 'utf8').includes(pictures)).catch(
            withOutputOf(program),
          )
          const [host] = processesRunning(executable).filter((id) => tracerOf(id) === program.child.pid)
          process.kill(host, 'SIGTERM')
          // Its end is bounded: the hold lasts far beyond what a wait here allows.
          await waitFor('the program to end', async () => !isRunning(host)).catch(withOutputOf(program))
          // strace itself stays until its delay is over, holding the stalled thread as a hung mount would.
          program.child.kill('SIGKILL')
        },
        { count: 3, everyMs: 300, desktop: { program: wrapper, settings: { enableImageSave: true, imageBasePath: pictures } } },
      )
    } finally {
      rmSync(folder, { recursive: true, force: true })
    }
  })
})
