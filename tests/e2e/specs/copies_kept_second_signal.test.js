// A second signal while the program ends changes nothing: every copy not yet stored is kept.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor } from '../support/program.js'
import { copiesKeptThrough } from '../support/keptCopies.js'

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
