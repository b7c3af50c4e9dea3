import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { makeKeyPair, makeWorkFolder } from '../support/updateServer.js'

const packageScript = fileURLToPath(new URL('../../../scripts/package', import.meta.url))
const run = (program, args) => execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] })

let work
before(() => (work = makeWorkFolder()))
after(() => work?.remove())

test('scripts/package makes a signed archive of the installed program folder and its manifest', () => {
  const keys = makeKeyPair(work.path)
  const out = join(work.path, 'release')
  writeFileSync(join(work.path, 'notes.md'), '## Fixed\n- a crash\n')
  run(packageScript, ['--key', keys.secretKeyFile, '--url', 'https://dl.example.invalid/u.tar.gz', '--notes',
    join(work.path, 'notes.md'), '--out', out])

  const archive = join(out, 'Vellumine_0.3.0_linux-x86_64.tar.gz')
  const entries = run('tar', ['-tzf', archive]).split('\n').filter(Boolean)
  for (const name of ['./vellumine', './vellumine.install', './resources/locales/zhCN.json'])
    assert.ok(entries.includes(name), `${name} in ${entries}`)
  assert.ok(!entries.some((name) => name.includes('vellumine-testing')), 'the testing executable stays out')

  const manifest = JSON.parse(readFileSync(join(out, 'latest.json'), 'utf8'))
  assert.equal(manifest.version, '0.3.0')
  assert.equal(manifest.notes, '## Fixed\n- a crash\n')
  assert.match(manifest.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/)
  const { url, signature } = manifest.platforms['linux-x86_64']
  assert.equal(url, 'https://dl.example.invalid/u.tar.gz')
  assert.equal(Buffer.from(signature, 'base64').toString(), readFileSync(`${archive}.minisig`, 'utf8'))
  // The release key's public half verifies it.
  const publicKey = Buffer.from(keys.pubkey, 'base64').toString().split('\n')[1]
  assert.match(run('minisign', ['-V', '-P', publicKey, '-m', archive]), /Trusted comment: Vellumine 0.3.0 linux-x86_64/)
})

test('scripts/package refuses to run without a key or with an http address', () => {
  for (const args of [['--url', 'https://x.invalid/u.tar.gz'], ['--key', '/nonexistent', '--url', 'https://x.invalid/u']]) {
    assert.throws(() => run(packageScript, args), /--key must name/)
  }
  const keys = makeKeyPair(work.path, 'refused')
  assert.throws(() => run(packageScript, ['--key', keys.secretKeyFile, '--url', 'http://x.invalid/u']), /--url must be an https address/)
})

