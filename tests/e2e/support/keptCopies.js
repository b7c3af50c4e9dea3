// Copies made at a pace, what the host read of them, and their rows: for the tests that every copy
// the host reads becomes a row, once and in the order read, however the program ends.
import assert from 'node:assert/strict'
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from './desktop.js'
import { listStarted } from './listPage.js'
import { invokeIn, startProgram, waitFor, withOutputOf } from './program.js'
import { copyToClipboard } from './xclip.js'

const sleepUntil = (time) => new Promise((resolve) => setTimeout(resolve, Math.max(0, time - Date.now())))

// Copies TEXTS one every EVERY_MS, as a user's clipboard tool replays them; AFTER_COPY(i) runs after
// the i-th.
export async function copyAtPace(session, texts, everyMs, afterCopy = () => {}) {
  const start = Date.now()
  for (const [i, text] of texts.entries()) {
    await sleepUntil(start + i * everyMs)
    await copyToClipboard(session, text)
    afterCopy(i)
  }
}

// Copies TEXT in SESSION and waits until PROGRAM's host has read it (by its length, which the
// test gives each copy of its own).
export async function copyRead(session, program, text) {
  await copyToClipboard(session, text)
  await waitFor(`the copy of ${text.length} characters read`, async () => lengthsRead(program).includes(text.length)).catch(withOutputOf(program))
}

// The lengths of the texts PROGRAM's host read, in the order read: each copy has a length of its
// own, and the log names a text it read by its length alone. A copy reported twice is read twice.
export const lengthsRead = (program) =>
  program.output
    .join('')
    .split('\n')
    .filter((line) => line.includes('检测到剪贴板有复制到新的文本，text:<'))
    .map((line) => Number(/<(\d+) characters>/.exec(line)[1]))

// The rows of PAGE whose text starts with PREFIX, oldest copy first.
export const rowsLike = (page, prefix) =>
  invokeIn(page, 'plugin:sql|select', {
    db: 'sqlite:clipboard.db',
    query: 'SELECT id, length(content) AS length, link_title, copy_time FROM clipboard_items WHERE substr(content, 1, length($1)) = $1 ORDER BY copy_time',
    values: [prefix],
  }).then((answer) => (Array.isArray(answer) ? answer : []))

// The rows of PAGE that start with PREFIX once there is one for every copy READ (their lengths),
// each copy a row once. Thousands take a while on a busy machine: only a wait without a row more
// is a hang.
export async function rowOfEveryCopyRead(page, prefix, read) {
  let rows = []
  while (rows.length < read.size) {
    const before = rows.length
    rows = await waitFor(`a row of every copy read (${before} of ${read.size})`, async () => {
      const found = await rowsLike(page, prefix)
      return found.length > before ? found : undefined
    })
  }
  assert.deepEqual(rows.map((row) => row.length).sort((a, b) => a - b), [...read].sort((a, b) => a - b))
  return rows
}

// ROWS, oldest copy first, follow the order the host read their copies in (READ, lengths as
// lengthsRead gives them): a copy reported twice may take either of its places.
export function assertInReadOrder(rows, read) {
  let at = -1
  for (const [i, row] of rows.entries()) {
    const next = read.indexOf(row.length, at + 1)
    assert.ok(next > at, `row ${i} (${row.length} characters) was read before the one before it`)
    at = next
  }
}

// Keeps PAGE from running on (it stops at its next statement) until the answered release: the list
// page then stores nothing, as a page busy or stalled would not.
export async function holdPage(page) {
  const debug = await page.createCDPSession()
  await debug.send('Debugger.enable')
  await debug.send('Debugger.pause')
  return async () => {
    await debug.send('Debugger.resume')
    await debug.detach()
  }
}

// The program's data folder in SESSION.
export const dataFolder = (session) => join(session.folders.data, 'com.marn.Vellumine')

// A journal's line that keeps CHANGE under ID, as the program writes them.
export const journalLine = (id, change) => `{"id":${id},"change":${JSON.stringify(change)}}\n`

// The journals of copies not yet stored in SESSION's data folder, by name.
export function journals(session) {
  const folder = dataFolder(session)
  return readdirSync(folder).filter((name) => name.startsWith('unstored_clipboard_changes')).map((name) => join(folder, name))
}

// Nothing is kept for a later start any more: every journal is empty or gone.
export const journalsHoldNothing = (session) => journals(session).every((file) => statSync(file).size === 0)

// Every one of TEXTS is in a journal of SESSION: a run that ends now, however, leaves them for the
// next start.
export const allOnDisk = (session, texts) => {
  const written = journals(session)
    .map((file) => {
      try {
        return readFileSync(file, 'utf8')
      } catch {
        return '' // emptied and removed as it was read
      }
    })
    .join('')
  return texts.every((text) => written.includes(`"content":${JSON.stringify(text)}`))
}

// The program started again in SESSION, with its list page's bridge up.
export async function startAgain(session) {
  const program = await startProgram(session)
  const list = await program.page('/list')
  await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
  return { program, list }
}

// With the list page held, COUNT copies are made EVERY_MS apart, each of a length of its own; once
// the host has read the last, END(desktop, read, texts) ends the program, READ being the lengths of
// the copies it read, in the order read. The next start must make a row of every one, once, in order.
export async function copiesKeptThrough(end, { count, everyMs, desktop: options = {} }) {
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
    await end(desktop, read, texts)

    next = await startAgain(session)
    assertInReadOrder(await rowOfEveryCopyRead(next.list, prefix, new Set(read)), read)
  } finally {
    await next?.program.stop()
    await desktop.stop()
  }
}
