// A watcher held by a hung disk does not hold the end: the program ends and keeps the copies not yet
// stored.
import { describe, test } from 'node:test'
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { join } from 'node:path'
import { tmpdir } from 'node:os'
import { executable, waitFor, withOutputOf } from '../support/program.js'
import { isRunning, processesRunning } from '../support/processes.js'
import { copyToClipboard } from '../support/xclip.js'
import { copiesKeptThrough } from '../support/keptCopies.js'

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
