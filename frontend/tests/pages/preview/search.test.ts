import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import type { VueWrapper } from '@vue/test-utils'
import CodePreview from '@/pages/preview/components/CodePreview.vue'
import PlainTextPreview from '@/pages/preview/components/PlainTextPreview.vue'
import { files } from './fakeFiles'
import { mountViewer, settle } from './previewHarness'

vi.mock('@/host/fs', () => import('./fakeFiles'))

let wrapper: VueWrapper

beforeEach(() => files.clear())
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(viewer: typeof PlainTextPreview, path: string, text: string) {
  files.set(path, { text })
  wrapper = await mountViewer(viewer, path)
}

type Step = ['type', string] | ['case' | 'next' | 'previous']

async function run(steps: Step[]) {
  for (const [action, text] of steps) {
    if (action === 'type') await wrapper.find('.search-input input').setValue(text)
    else await wrapper.find({ case: '.case-toggle', next: '.next-match', previous: '.previous-match' }[action]).trigger('click')
    await settle()
  }
}

const counter = () => (wrapper.find('.search-counter').exists() ? wrapper.find('.search-counter').text() : undefined)
const marks = () => wrapper.findAll('.current-match, .other-match').map((m) => `${m.classes('current-match') ? '*' : ''}${m.text()}`)
const viewText = () => wrapper.find('.text-view').element.textContent

describe('the search bar over plain text', () => {
  test.each<[string, string, Step[], string | undefined, string[]]>([
    ['case counts, toggle off', 'Foo and foo', [['type', 'foo']], '1 / 1', ['*foo']],
    ['case ignored, toggle on', 'Foo and foo', [['type', 'foo'], ['case']], '1 / 2', ['*Foo', 'foo']],
    ['pattern characters are literal', 'a(b ab a(b', [['type', 'a(b']], '1 / 2', ['*a(b', 'a(b']],
    ['non-overlapping from the left', 'aaaa', [['type', 'aa']], '1 / 2', ['*aa', 'aa']],
    ['counts only the text, never the marks', 'sp span', [['type', 'sp'], ['type', 'span']], '1 / 1', ['*span']],
    ['no occurrence', 'hello', [['type', 'z']], '0 / 0', []],
    ['next stops at the last', 'x x x', [['type', 'x'], ['next'], ['next'], ['next']], '3 / 3', ['x', 'x', '*x']],
    ['previous stops at the first', 'x x x', [['type', 'x'], ['next'], ['previous'], ['previous']], '1 / 3', ['*x', 'x', 'x']],
    ['the toggle starts again at the first', 'x X x', [['type', 'x'], ['next'], ['case']], '1 / 3', ['*x', 'X', 'x']],
    ['clearing leaves no counter and no marks', 'foo', [['type', 'foo'], ['type', '']], undefined, []],
  ])('%s', async (_name, text, steps, expectedCounter, expectedMarks) => {
    await open(PlainTextPreview, '/f/notes.txt', text)
    await run(steps)
    expect(counter()).toBe(expectedCounter)
    expect(marks()).toEqual(expectedMarks)
    expect(viewText()).toBe(text)
  })

  test('the arrows look disabled at the ends, and both with no occurrence', async () => {
    await open(PlainTextPreview, '/f/notes.txt', 'x x')
    const disabled = () => [wrapper.find('.next-match'), wrapper.find('.previous-match')].map((i) => i.classes('arrow-icon-disable'))
    await run([['type', 'x']])
    expect(disabled()).toEqual([false, true])
    await run([['next']])
    expect(disabled()).toEqual([true, false])
    await run([['type', 'q']])
    expect(disabled()).toEqual([true, true])
  })

  test('clearing the query turns the case toggle off again', async () => {
    await open(PlainTextPreview, '/f/notes.txt', 'Foo foo')
    await run([['type', 'foo'], ['case']])
    expect(wrapper.find('.case-toggle').classes()).toContain('case-active')
    await run([['type', ''], ['type', 'foo']])
    expect(wrapper.find('.case-toggle').classes()).not.toContain('case-active')
    expect(counter()).toBe('1 / 1')
  })

  test('a script tag in the text is shown as text and never runs', async () => {
    const text = '<script>window.__ran = 1</script> & <b>bold</b>'
    await open(PlainTextPreview, '/f/notes.txt', text)
    expect(viewText()).toBe(text)
    await run([['type', 'script']])
    expect(marks()).toEqual(['*script', 'script'])
    expect(viewText()).toBe(text)
    expect(wrapper.find('.text-view script').exists()).toBe(false)
    expect(wrapper.find('.text-view b').exists()).toBe(false)
  })

  test('a text of several blocks is marked in each and shown whole again', async () => {
    const text = `foo\n${'x'.repeat(70000)}\nfoo and foo\n`
    await open(PlainTextPreview, '/f/notes.txt', text)
    expect(wrapper.findAll('.text-view .text-chunk').length).toBe(2)
    await run([['type', 'foo'], ['next'], ['next']])
    expect(counter()).toBe('3 / 3')
    expect(marks()).toEqual(['foo', 'foo', '*foo'])
    await run([['type', '']])
    expect(viewText()).toBe(text)
    expect(marks()).toEqual([])
  })

  test('a new file is searched again with the query that stands', async () => {
    files.set('/f/b.txt', { text: 'foo foo foo' })
    await open(PlainTextPreview, '/f/a.txt', 'foo')
    await run([['type', 'foo']])
    await wrapper.setProps({ filePath: '/f/b.txt' })
    await settle()
    expect(counter()).toBe('1 / 3')
    expect(marks()).toEqual(['*foo', 'foo', 'foo'])
  })
})

describe('the search bar over highlighted code', () => {
  test('marks inside tokens, and counts but leaves unmarked an occurrence across two tokens', async () => {
    await open(CodePreview, '/f/main.js', 'if(ready) { return ready }\n')
    await run([['type', 'return']])
    expect(counter()).toBe('1 / 1')
    expect(marks()).toEqual(['*return'])
    // "if" is a keyword token and "(" plain text after it.
    await run([['type', 'f(']])
    expect(counter()).toBe('1 / 1')
    expect(marks()).toEqual([])
    expect(wrapper.find('.__code__').element.textContent).toBe('if(ready) { return ready }\n')
  })

  test('the unmarked view is the highlighted markup again, after any number of steps', async () => {
    await open(CodePreview, '/f/main.js', 'const a = "<b>"\nconst ab = a\n')
    const highlighted = wrapper.find('.__code__').html()
    await run([['type', 'a'], ['next'], ['type', 'ab'], ['case'], ['type', 'b']])
    expect(marks()).toEqual(['*b', 'b'])
    await run([['type', '']])
    expect(wrapper.find('.__code__').html()).toBe(highlighted)
    expect(wrapper.find('.__code__ b').exists()).toBe(false)
  })

  test('a file of several blocks is marked in each once all are highlighted, and shown whole again', async () => {
    const text = Array.from({ length: 1001 }, (_, i) => (i === 1 || i === 900 ? `let needle${i}` : `x${i}`)).join('\n')
    await open(CodePreview, '/f/main.js', text)
    await run([['type', 'needle'], ['next']])
    expect(counter()).toBe('2 / 2')
    expect(marks()).toEqual(['needle', '*needle'])
    expect(wrapper.findAll('.__code__ .code-block').length).toBe(3)
    await run([['type', '']])
    expect(wrapper.find('.__code__').element.textContent).toBe(text)
    expect(marks()).toEqual([])
  })

  test('another file with the same text is marked afresh with the query that stands', async () => {
    files.set('/f/copy.js', { text: 'let x = 1; let y = x\n' })
    await open(CodePreview, '/f/main.js', 'let x = 1; let y = x\n')
    await run([['type', 'x'], ['next']])
    expect(marks()).toEqual(['x', '*x'])
    await wrapper.setProps({ filePath: '/f/copy.js' })
    await settle()
    expect(counter()).toBe('1 / 2')
    expect(marks()).toEqual(['*x', 'x'])
    await run([['type', '']])
    expect(wrapper.find('.__code__').element.textContent).toBe('let x = 1; let y = x\n')
    expect(marks()).toEqual([])
  })
})
