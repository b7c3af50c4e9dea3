// Files of every kind the preview window shows, written into a folder of the test's home.
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { makeTestPicture } from './helpers.js'
import { zipFile } from './zipFile.js'

const fixtures = fileURLToPath(new URL('../fixtures/', import.meta.url))
const writeRar = fileURLToPath(new URL('../../../build/write_rar_archive', import.meta.url))

// A mono 16-bit PCM WAV of SECONDS: a tone that swells, so its waveform has a shape.
export function wavFile(seconds, rate = 8000) {
  const count = seconds * rate
  const data = Buffer.alloc(count * 2)
  for (let i = 0; i < count; i++) data.writeInt16LE(Math.round(Math.sin(i / 6) * 30000 * Math.abs(Math.sin((i / count) * Math.PI * 3))), i * 2)
  const head = Buffer.alloc(44)
  head.write('RIFF', 0)
  head.writeUInt32LE(36 + data.length, 4)
  head.write('WAVEfmt ', 8)
  head.writeUInt32LE(16, 16)
  head.writeUInt16LE(1, 20)
  head.writeUInt16LE(1, 22)
  head.writeUInt32LE(rate, 24)
  head.writeUInt32LE(rate * 2, 28)
  head.writeUInt16LE(2, 32)
  head.writeUInt16LE(16, 34)
  head.write('data', 36)
  head.writeUInt32LE(data.length, 40)
  return Buffer.concat([head, data])
}

export const CODE_TEXT = [
  "import { readFile } from 'node:fs/promises'",
  '',
  '// Counts the lines of a file.',
  'export async function countLines(path: string): Promise<number> {',
  "  const text = await readFile(path, 'utf8')",
  "  return text.split('\\n').length",
  '}',
  '',
].join('\n')

export const MARKDOWN_TEXT = [
  '# Release notes',
  '',
  'A line',
  'broken here, with **bold** and ~~struck~~ text.',
  '',
  '| kind | count |',
  '| --- | --- |',
  '| zip | 3 |',
  '',
  '![dot](./pictures/dot.png)',
  '',
  '<img src=x onerror="window.__ran = 1">',
  '',
].join('\n')

export const TEXT_TEXT = 'Foo and foo, a(b.\n<script>window.__ran = 1</script> & more\n'

/** Writes the files into FOLDER and answers their paths by kind. */
export async function writePreviewFiles(folder) {
  mkdirSync(join(folder, 'pictures'), { recursive: true })
  const path = (name) => join(folder, name)
  await makeTestPicture(path('photo.png'), 320, 200)
  copyFileSync(join(fixtures, 'dot.png'), path('pictures/dot.png'))
  copyFileSync(join(fixtures, 'clip.webm'), path('clip.webm'))
  writeFileSync(path('tone.wav'), wavFile(4))
  writeFileSync(path('main.ts'), CODE_TEXT)
  writeFileSync(path('notes.md'), MARKDOWN_TEXT)
  writeFileSync(path('notes.txt'), TEXT_TEXT)
  writeFileSync(path('long.txt'), `${Array.from({ length: 40000 }, (_, i) => `line ${i}`).join('\n')}\nthe far word\n`)
  writeFileSync(path('letter.docx'), 'not read')
  writeFileSync(path('data.bin'), Buffer.from([0, 1, 2]))
  writeFileSync(path('old.7z'), Buffer.from('7z\xbc\xaf\x27\x1c', 'latin1'))
  writeFileSync(path('broken.zip'), 'PK\x03\x04 this is no archive')

  mkdirSync(path('tree/empty'), { recursive: true })
  writeFileSync(path('tree/a.txt'), 'a')
  writeFileSync(path('tree/b.txt'), 'b')

  writeFileSync(path('bundle.zip'), zipFile([
    { name: 'docs/guide.md', data: '# guide' },
    { name: 'docs/api.md', data: '# api' },
    { name: 'readme.txt', data: 'hello' },
  ]))
  mkdirSync(path('src-tree/lib'), { recursive: true })
  writeFileSync(path('src-tree/lib/one.c'), 'int one;')
  writeFileSync(path('src-tree/two.c'), 'int two;')
  execFileSync('tar', ['--sort=name', '-C', path('src-tree'), '-czf', path('sources.tar.gz'), 'lib', 'two.c'])
  execFileSync(writeRar, [path('files.rar'), '3', 'rar5'])

  return {
    image: path('photo.png'),
    video: path('clip.webm'),
    audio: path('tone.wav'),
    code: path('main.ts'),
    markdown: path('notes.md'),
    text: path('notes.txt'),
    longText: path('long.txt'),
    office: path('letter.docx'),
    unknown: path('data.bin'),
    sevenZip: path('old.7z'),
    brokenZip: path('broken.zip'),
    folder: path('tree'),
    zip: path('bundle.zip'),
    tarGz: path('sources.tar.gz'),
    rar: path('files.rar'),
  }
}
