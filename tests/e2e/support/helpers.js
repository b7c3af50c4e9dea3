// The small programs that the build makes for end-to-end tests (build/test-helpers).
import { execFile, spawn } from 'node:child_process'
import { dirname, join } from 'node:path'
import { promisify } from 'node:util'
import { executable } from './program.js'

const helpers = join(dirname(executable), 'test-helpers')
const run = promisify(execFile)

// A PNG of coloured blocks whose pixels stray by up to NOISE (more noise, larger file).
export async function makeTestPicture(path, width, height, noise = 0) {
  await run(join(helpers, 'image_tool'), ['make', String(width), String(height), String(noise), path])
  return path
}

// {expected: [w, h], actual: [w, h], maxBlockError}: block means, so a JPEG of the same picture
// differs by a few levels and a cut or garbled one by far more.
export async function comparePictures(expectedPath, actualPath) {
  const { stdout } = await run(join(helpers, 'image_tool'), ['compare', expectedPath, actualPath], { maxBuffer: 1 << 20 })
  return JSON.parse(stdout)
}

// A Qt program that copies TEXT and then blocks its event loop for BLOCK_MS; resolves once it
// owns the clipboard.
export function startBlockingOwner(session, text, blockMs) {
  const child = spawn(join(helpers, 'blocking_owner'), [text, String(blockMs)], { env: session.env, stdio: ['ignore', 'pipe', 'ignore'] })
  return new Promise((resolve, reject) => {
    let output = ''
    child.stdout.on('data', (chunk) => {
      output += chunk
      if (/^owned$/m.test(output)) resolve(child)
    })
    child.once('exit', (code) => reject(new Error(`blocking_owner ended with ${code}: ${output}`)))
  })
}
