import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { startDesktop } from '../support/desktop.js'
import { invokeIn, shippedExecutable } from '../support/program.js'

// A fetch to a 127.0.0.1 server that only an extra allowed origin admits.
async function fetchStatus(page, url) {
  const rid = await invokeIn(page, 'plugin:http|fetch', { clientConfig: { method: 'GET', url } })
  if (typeof rid !== 'number') return rid
  const response = await invokeIn(page, 'plugin:http|fetch_send', { rid })
  return response.status ?? response
}

describe('build settings for tests', () => {
  let server
  let origin

  before(async () => {
    server = createServer((request, response) => response.end('ok'))
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
    origin = `http://127.0.0.1:${server.address().port}`
  })

  after(() => server?.close())

  for (const { name, program, expected } of [
    { name: 'the testing executable reads an extra allowed origin', program: undefined, expected: 200 },
    {
      name: 'the shipped executable reads none',
      program: shippedExecutable,
      expected: (origin) => ({ error: `url not allowed on the configured scope: ${origin}/x` }),
    },
  ]) {
    test(name, async () => {
      // No update check at start: the shipped program would ask its real endpoints.
      const desktop = await startDesktop({ program, settings: { autoCheckUpdate: false }, env: { VELLUMINE_TEST_EXTRA_FETCH_ORIGINS: origin } })
      try {
        const status = await fetchStatus(desktop.list, `${origin}/x`)
        assert.deepEqual(status, typeof expected === 'function' ? expected(origin) : expected)
      } finally {
        await desktop.stop()
      }
    })
  }
})
