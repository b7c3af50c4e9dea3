import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { waitFor } from '../support/program.js'
import { isRunning, processesWithEnvironment } from '../support/processes.js'

const ABANDONED = fileURLToPath(new URL('../fixtures/abandonedDesktop.js', import.meta.url))

// Starts the fixture; resolves with its child and what it printed once its desktop is up.
function startAbandoned() {
  const child = spawn(process.execPath, [ABANDONED], { stdio: ['ignore', 'pipe', 'inherit'] })
  return new Promise((resolve, reject) => {
    let output = ''
    child.stdout.on('data', (chunk) => {
      output += chunk
      if (output.includes('\n')) resolve({ child, ...JSON.parse(output) })
    })
    child.once('exit', (code) => reject(new Error(`the fixture ended with ${code} before its desktop was up`)))
  })
}

describe('a test process that ends without stopping its desktop', () => {
  // SIGTERM is what node --test sends a spec file that passed its timeout; SIGKILL runs nothing.
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    test(`ended by ${signal}, it leaves no process of its session and no folder behind`, async () => {
      const { child, root, program } = await startAbandoned()
      const sessionProcesses = () => processesWithEnvironment(`VELLUMINE_E2E_SESSION=${root}`)
      // The program, Xvfb and both buses.
      assert.ok(sessionProcesses().length >= 4, `${sessionProcesses().length} processes in the session`)
      assert.ok(isRunning(program))
      child.kill(signal)
      await waitFor('the session to end', async () => sessionProcesses().length === 0 && !existsSync(root))
      assert.equal(isRunning(program), false)
    })
  }
})
