// A stand-in for the desktop's default handler: an xdg-open first on the program's PATH that only
// writes down the addresses it is given, so no test ever starts a real browser or mail program.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export function fakeOpener() {
  const folder = mkdtempSync(join(tmpdir(), 'vellumine-opener-'))
  const record = join(folder, 'opened.txt')
  const script = join(folder, 'xdg-open')
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\n`)
  chmodSync(script, 0o755)
  return {
    // For the program's environment.
    env: { PATH: `${folder}:${process.env.PATH}` },
    opened: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  }
}
