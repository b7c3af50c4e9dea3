// Every copy the host reads becomes a row: through the end of the program, with a link's title
// still on its way.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { startDesktop } from '../support/desktop.js'
import { listStarted } from '../support/listPage.js'
import { invokeIn, startProgram, waitFor } from '../support/program.js'
import { copyToClipboard } from '../support/xclip.js'
import { assertInReadOrder, copyAtPace, journalsHoldNothing, lengthsRead, rowOfEveryCopyRead, rowsLike } from '../support/keptCopies.js'
import { rendererOf, residentMb } from '../bench/processMemory.js'

describe('the end of the program', () => {
  test('SIGTERM right after a fast burst of copies: after the next start every copy the host read is a row, each once', async () => {
    const desktop = await startDesktop()
    let again
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      const prefix = `burst ${Math.random()} `
      const texts = Array.from({ length: 300 }, (_, i) => prefix + 'x'.repeat(i))
      // 50 copies a second, as fast as a user's clipboard tool replays them.
      await copyAtPace(session, texts, 20)
      // Once the host has read the last copy, and not a moment later.
      await waitFor('the last copy read', async () => lengthsRead(program).includes(texts.at(-1).length))
      program.child.kill('SIGTERM')
      assert.deepEqual(await program.exited, { code: 0, signal: null })
      const read = new Set(lengthsRead(program).filter((length) => length >= prefix.length))
      assert.ok(read.size >= 250, `the host read ${read.size} of ${texts.length} copies`)

      again = await startProgram(session)
      const next = await again.page('/list')
      await next.waitForFunction(() => !!window.__vellumine, { polling: 50 })
      const rows = await rowOfEveryCopyRead(next, prefix, read)
      // In the order read (a loaded machine may read a copy after the one made after it), and the
      // journal emptied once all of it is stored.
      assertInReadOrder(rows, lengthsRead(program))
      await waitFor('the journals emptied', async () => journalsHoldNothing(session))
    } finally {
      await again?.stop()
      await desktop.stop()
    }
  })
})

describe('a reload of the list page', () => {
  test('in the middle of a fast burst of copies: every copy the host read becomes a row without a restart', async () => {
    const desktop = await startDesktop()
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      const prefix = `reloaded ${Math.random()} `
      const texts = Array.from({ length: 150 }, (_, i) => prefix + 'z'.repeat(i))
      let reloaded
      // The page goes with what it had in hand, and the copies go on while it starts again.
      await copyAtPace(session, texts, 20, (i) => {
        if (i === 50) reloaded = list.reload()
      })
      await reloaded
      await waitFor('the last copy read', async () => lengthsRead(program).includes(texts.at(-1).length))
      await list.waitForFunction(() => !!window.__vellumine, { polling: 50 })
      const read = new Set(lengthsRead(program).filter((length) => length >= prefix.length))
      await rowOfEveryCopyRead(list, prefix, read)
      const sentAgain = program.output.join('').split('\n').filter((line) => line.includes('列表页面开始接收剪贴板变化，送出此前的 ')).at(-1)
      console.log(`after the reload: ${sentAgain ?? 'nothing was sent again'}`)
    } finally {
      await desktop.stop()
    }
  })
})

describe('a long session of copies', () => {
  test("1,000 copies at 20 a second: every copy read becomes a row, once, and the page's memory stays bounded", async () => {
    const desktop = await startDesktop()
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      // The list window shown, as a user looking at it would have it.
      await invokeIn(list, 'plugin:window|show', { label: 'list' })
      const renderer = await rendererOf(list, program.child.pid)
      const memoryAtStart = residentMb(renderer)
      const prefix = `session ${Math.random()} `
      const texts = Array.from({ length: 1000 }, (_, i) => prefix + 'y'.repeat(i))
      await copyAtPace(session, texts, 50)
      await waitFor('the last copy read', async () => lengthsRead(program).includes(texts.at(-1).length))
      // How far storing keeps up with them is a figure of `scripts/bench storing`.
      await rowOfEveryCopyRead(list, prefix, new Set(lengthsRead(program).filter((length) => length >= prefix.length)))
      // A list that keeps every new card grows by about a third of a megabyte a copy.
      const grown = residentMb(renderer) - memoryAtStart
      assert.ok(grown < 150, `the list page's renderer grew by ${Math.round(grown)} MB`)
    } finally {
      await desktop.stop()
    }
  })
})

describe('a link whose page never answers', () => {
  test('is a row at once, without a title, and a SIGTERM while its title is pending ends the program and keeps the link', async () => {
    const requests = []
    // Takes the request and never answers it.
    const server = createServer((request) => requests.push(request))
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    const desktop = await startDesktop({ env: { no_proxy: '127.0.0.1', NO_PROXY: '127.0.0.1' } })
    let again
    try {
      const { session, program, list } = desktop
      await listStarted(list)
      const link = `http://127.0.0.1:${server.address().port}/never-answers`
      await copyToClipboard(session, link)
      const [row] = await waitFor('the link as a row', async () => {
        const found = await rowsLike(list, link)
        return found.length ? found : undefined
      })
      // Stored while its title is still asked for: the page has not answered, nor has the fetch given up.
      // The row may come before the request reaches the server.
      await waitFor('the title request', async () => requests.length === 1)
      assert.equal(requests[0].socket.destroyed, false)
      assert.equal(row.link_title, null)
      // Its card says it has no title yet.
      await list.waitForSelector(`[id="${row.id}"]`, { polling: 50 })

      const signalled = Date.now()
      program.child.kill('SIGTERM')
      assert.deepEqual(await program.exited, { code: 0, signal: null })
      const ending = Date.now() - signalled
      assert.ok(ending < 3000, `the program took ${ending} ms to end`)

      again = await startProgram(session)
      const next = await again.page('/list')
      await next.waitForFunction(() => !!window.__vellumine, { polling: 50 })
      assert.deepEqual((await rowsLike(next, link)).map((kept) => kept.id), [row.id])
    } finally {
      await again?.stop()
      await desktop.stop()
      for (const request of requests) request.socket.destroy()
      server.close()
    }
  })
})
