// An end without a word (kill -9, the X server gone) keeps every copy the host read: each is on disk
// a moment after it is read.
import { describe, test } from 'node:test'
import { waitFor, withOutputOf } from '../support/program.js'
import { allOnDisk, copiesKeptThrough } from '../support/keptCopies.js'

describe('an end without a word', () => {
  const ends = [
    ['kill -9', (desktop) => desktop.program.child.kill('SIGKILL')],
    ['the X server ending', (desktop) => desktop.session.restartDisplay()],
  ]
  for (const [name, end] of ends) {
    test(`${name} right after a burst: every copy the host read is a row after the next start, once, in order`, async () => {
      await copiesKeptThrough(
        async (desktop, read, texts) => {
          const { session, program } = desktop
          // On disk a moment after it was read, whatever the page did with it.
          const readTexts = texts.filter((text) => read.includes(text.length))
          await waitFor('every copy read on disk', async () => allOnDisk(session, readTexts)).catch(withOutputOf(program))
          await end(desktop)
          await program.exited
        },
        { count: 60, everyMs: 50 },
      )
    })
  }
})
