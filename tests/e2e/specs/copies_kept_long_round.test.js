// A long round of copies the list page could not store before SIGTERM is stored whole at the next
// start, in the order read.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { copiesKeptThrough } from '../support/keptCopies.js'

describe('copies an earlier run kept', () => {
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
