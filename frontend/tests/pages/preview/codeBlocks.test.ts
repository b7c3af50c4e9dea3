import { afterEach, expect, test, vi } from 'vitest'
import hljs from 'highlight.js'
import { CodeBlocks } from '@/pages/preview/codeBlocks'
import { highlightIntoBlocks } from '@/pages/preview/codeHighlight'
import { highlightInBackground } from '@/pages/preview/backgroundHighlight'

// The whole file's highlighting arrives when the test says so.
vi.mock('@/pages/preview/backgroundHighlight', () => ({ highlightInBackground: vi.fn() }))
const background = vi.mocked(highlightInBackground)

/** The next file asked for; calling the answer hands back its highlighting. */
function answerLater(): () => void {
  let answer = () => {}
  background.mockImplementationOnce(
    (text, language) => new Promise((resolve) => (answer = () => resolve(highlightIntoBlocks(hljs, text, language)))),
  )
  return () => answer()
}

// Three blocks of lines; a comment opened in the first block closes in the second, which must show
// it as a comment too.
const lines = (word: string) =>
  Array.from({ length: 1001 }, (_, i) => (i === 0 ? 'let first' : i === 495 ? '/* opened' : i === 505 ? 'closed */' : `${word}${i}`))
const FILE = lines('a').join('\n') + '\n'
const OTHER = lines('b').join('\n') + '\n'

// Each block as the whole file's highlighting cut into blocks shows it.
const wholeBlocks = (text: string) =>
  highlightIntoBlocks(hljs, text, 'javascript').map((markup) => {
    const block = document.createElement('div')
    block.innerHTML = markup
    return block.innerHTML
  })

const view = document.createElement('pre')
const numbers = document.createElement('pre')
afterEach(() => background.mockReset())

test('the first block is highlighted at once, the others when the whole file is, the text always whole', async () => {
  const answer = answerLater()
  const blocks = new CodeBlocks()
  blocks.show(view, numbers, FILE, 'javascript')
  const shown = [...view.children] as HTMLElement[]
  expect(shown.length).toBe(3)
  expect(shown[0].querySelector('.hljs-keyword')).not.toBeNull()
  expect(shown.slice(1).map((block) => block.children.length)).toEqual([0, 0])
  expect(view.textContent).toBe(FILE)
  // A block of numbers beside each block of lines.
  expect([...numbers.children].map((block) => block.textContent!.split('\n').length - 1)).toEqual([500, 500, 1])
  expect(numbers.textContent).toBe(Array.from({ length: 1001 }, (_, i) => `${i + 1}\n`).join(''))

  answer()
  await blocks.whole()
  expect(shown.map((block) => block.innerHTML)).toEqual(wholeBlocks(FILE))
  expect(shown[1].querySelector('.hljs-comment')?.textContent).toMatch(/^[^]*closed \*\/$/)
  expect(view.textContent).toBe(FILE)
  expect(view.dataset.highlighted).toBe('all')
})

test('a file shown while the last is still being highlighted takes its place, and its answer is dropped', async () => {
  const first = answerLater()
  const second = answerLater()
  const blocks = new CodeBlocks()
  blocks.show(view, numbers, FILE, 'javascript')
  const whole = blocks.whole()
  blocks.show(view, numbers, OTHER, 'javascript')
  first()
  second()
  await whole
  expect([...view.children].map((block) => block.innerHTML)).toEqual(wholeBlocks(OTHER))
})

test('a block of long lines is highlighted only as far as the first screen at once, and whole later', async () => {
  // A minified file: one line of 30,013 characters.
  const minified = `let x = "${'y'.repeat(30000)}";`
  const answer = answerLater()
  const blocks = new CodeBlocks()
  blocks.show(view, numbers, minified, 'javascript')
  const [first] = view.children
  expect(view.textContent).toBe(minified)
  expect(first.lastChild?.nodeType).toBe(Node.TEXT_NODE)
  expect(first.lastChild!.textContent!.length).toBe(minified.length - 20_000)
  answer()
  await blocks.whole()
  expect(first.innerHTML).toBe(wholeBlocks(minified)[0])
})

test('a language the highlighter does not know shows plain text, whole at once', async () => {
  const blocks = new CodeBlocks()
  blocks.show(view, numbers, FILE, 'no-such-grammar')
  await blocks.whole()
  expect(view.querySelector('span')).toBeNull()
  expect(view.textContent).toBe(FILE)
  expect(background).not.toHaveBeenCalled()
})

test('a file of one block, highlighted whole at once, waits for no other highlighting', async () => {
  const small = 'let first = 1\n/* a comment */\n'
  const blocks = new CodeBlocks()
  blocks.show(view, numbers, small, 'javascript')
  expect(view.dataset.highlighted).toBe('all')
  await blocks.whole()
  expect([...view.children].map((block) => block.innerHTML)).toEqual(wholeBlocks(small))
  expect(background).not.toHaveBeenCalled()
})
