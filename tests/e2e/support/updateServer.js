// What update tests need: a CA and an HTTPS server of their own on 127.0.0.1, a minisign key pair,
// an installed copy of the program outside the build folder, signed update archives, and the
// test-only build settings that aim the testing executable at all of it.
import { execFileSync } from 'node:child_process'
import { cpSync, chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { basename, dirname, join } from 'node:path'
import { executable } from './program.js'

const run = (program, args, options = {}) => execFileSync(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options })

/** A folder for one test's files; `remove()` deletes it. */
export function makeWorkFolder() {
  const path = mkdtempSync(join(tmpdir(), 'vellumine-update-'))
  return { path, remove: () => rmSync(path, { recursive: true, force: true }) }
}

/** A CA and a certificate it issued for 127.0.0.1, as PEM files. */
export function makeCertificates(folder) {
  const file = (name) => join(folder, name)
  writeFileSync(file('server.ext'), 'subjectAltName=IP:127.0.0.1\n')
  run('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Vellumine test CA',
    '-keyout', file('ca.key'), '-out', file('ca.pem')])
  run('openssl', ['req', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-keyout', file('server.key'),
    '-out', file('server.csr')])
  run('openssl', ['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('server.ext'), '-out', file('server.pem')])
  return { caFile: file('ca.pem'), certificate: file('server.pem'), key: file('server.key') }
}

/** A minisign key pair without a password; `pubkey` is the form the updater's settings hold. */
export function makeKeyPair(folder, name = 'release') {
  const publicKeyFile = join(folder, `${name}.pub`)
  const secretKeyFile = join(folder, `${name}.key`)
  run('minisign', ['-G', '-W', '-f', '-p', publicKeyFile, '-s', secretKeyFile])
  return {
    secretKeyFile,
    pubkey: readFileSync(publicKeyFile).toString('base64'),
    /** The base64 text of FILE's .minisig, as the manifest carries it. */
    sign(file) {
      rmSync(`${file}.minisig`, { force: true })
      run('minisign', ['-S', '-s', secretKeyFile, '-m', file, '-t', `test release ${basename(file)}`])
      return readFileSync(`${file}.minisig`).toString('base64')
    },
  }
}

/**
 * The program folder as a release installs it: the testing executable, resources/ and the install
 * marker, plus EXTRA files (name -> text). Answers the folder and its executable.
 */
export function makeProgramFolder(folder, extra = {}) {
  mkdirSync(folder, { recursive: true })
  const program = join(folder, basename(executable))
  cpSync(executable, program)
  chmodSync(program, 0o755)
  cpSync(join(dirname(executable), 'resources'), join(folder, 'resources'), { recursive: true })
  writeFileSync(join(folder, 'vellumine.install'), 'Vellumine test install\n')
  for (const [name, text] of Object.entries(extra)) writeFileSync(join(folder, name), text)
  return { folder, program }
}

/** A gzip tar of FOLDER's contents (quick compression: tests need no small files). */
export function packFolder(folder, archive) {
  run('tar', ['-C', folder, '--use-compress-program=gzip -1', '-cf', archive, '.'])
  return archive
}

/** A release manifest for this machine's target. */
export function manifestFor(version, url, signature, extra = {}) {
  return { version, date: '2025-03-01T10:00:00Z', notes: `Release ${version}`, platforms: { 'linux-x86_64': { url, signature } }, ...extra }
}

/**
 * An HTTPS server on 127.0.0.1 answering paths from ROUTES: path -> { body, status, headers, pace }
 * or a function of the request giving one. Others answer 404. With `pace` {bytes, everyMs} the body
 * goes out that many bytes at a time, so a download lasts long enough to watch.
 */
function sendPaced(response, body, { bytes, everyMs }) {
  let sent = 0
  const timer = setInterval(() => {
    if (response.destroyed) return clearInterval(timer)
    const end = Math.min(body.length, sent + bytes)
    response.write(body.subarray(sent, end))
    sent = end
    if (sent < body.length) return
    clearInterval(timer)
    response.end()
  }, everyMs)
}

export async function startUpdateServer(certificates, routes = {}) {
  const server = createServer(
    { cert: readFileSync(certificates.certificate), key: readFileSync(certificates.key) },
    (request, response) => {
      const route = routes[new URL(request.url, 'https://127.0.0.1').pathname]
      const answer = typeof route === 'function' ? route(request) : route
      if (!answer) {
        response.writeHead(404).end('not found')
        return
      }
      const body = typeof answer.body === 'string' || Buffer.isBuffer(answer.body) ? answer.body : JSON.stringify(answer.body)
      response.writeHead(answer.status ?? 200, { 'Content-Length': Buffer.byteLength(body), ...answer.headers })
      if (answer.pace) sendPaced(response, Buffer.from(body), answer.pace)
      else response.end(body)
    },
  )
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `https://127.0.0.1:${server.address().port}`
  return {
    routes,
    origin,
    url: (path) => origin + path,
    stop: () => new Promise((resolve) => server.close(resolve)),
  }
}

/** The test-only build settings that aim the testing executable at this server and key. */
export function updaterEnvironment({ endpoints, pubkey, caFile }) {
  return {
    VELLUMINE_TEST_UPDATER_ENDPOINTS: endpoints.join(' '),
    VELLUMINE_TEST_UPDATER_PUBKEY: pubkey,
    VELLUMINE_TEST_EXTRA_CA_FILE: caFile,
  }
}

/**
 * What an update test starts from: a work folder, a CA with its server certificate, a key pair, and
 * an update of the program (with `update-marker.txt`, which only the update has) served at
 * /update.tar.gz, at PACE when given (see startUpdateServer). The manifest route is the test's.
 */
export async function startUpdateFixture({ pace } = {}) {
  const work = makeWorkFolder()
  const certificates = makeCertificates(work.path)
  const keys = makeKeyPair(work.path)
  const release = makeProgramFolder(join(work.path, 'release'), { 'update-marker.txt': 'came with 0.4.0' })
  const archive = packFolder(release.folder, join(work.path, 'update.tar.gz'))
  const server = await startUpdateServer(certificates, { '/update.tar.gz': { body: readFileSync(archive), pace } })
  return {
    work,
    certificates,
    keys,
    archive,
    server,
    async stop() {
      await server.stop()
      work.remove()
    },
  }
}
