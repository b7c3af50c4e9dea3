import { marked } from 'marked'
import { describe, expect, test } from 'vitest'
import { createMarkdownRenderer } from '@/utils/MarkdownUtil'

const render = (markdown: string, filePath?: string, separator = '\\') =>
  (marked.parse(markdown, { async: false, renderer: createMarkdownRenderer(filePath, separator) }) as string).trim()

const asset = (path: string) => 'asset://localhost/' + encodeURIComponent(path)

describe('images', () => {
  test.each([
    ['a sibling folder', 'C:\\docs\\readme.md', './img/a.png', asset('C:\\docs\\img/a.png')],
    ['one folder up', 'C:\\docs\\readme.md', '../b.png', asset('C:\\b.png')],
    ['two folders up', 'C:\\docs\\sub\\readme.md', '../../c.png', asset('C:\\c.png')],
    ['more levels up than there are', 'C:\\readme.md', '../../d.png', asset('\\d.png')],
    ['an absolute path unchanged', 'C:\\docs\\readme.md', '/srv/e.png', asset('/srv/e.png')],
    ['a web address unchanged', 'C:\\docs\\readme.md', 'https://example.org/f.png', 'https://example.org/f.png'],
    ['no file path: relative stays as written', undefined, './a.png', asset('./a.png')],
  ])('%s', (_name, filePath, source, src) => {
    expect(render(`![alt](${source})`, filePath)).toBe(`<p><img src="${src.replace(/&/g, '&amp;')}" alt="alt" width="100%"></p>`)
  })

  test('resolve with the host separator', () => {
    expect(render('![x](../up.png)', '/home/u/notes/today.md', '/')).toContain(`src="${asset('/home/u/up.png')}"`)
  })

  test('carry a title only when the image has one, every value escaped', () => {
    expect(render('![a "b" <c>](https://x.org/p.png?a=1&b=2 "t & \'q\'")')).toBe(
      '<p><img src="https://x.org/p.png?a=1&amp;b=2" alt="a &quot;b&quot; &lt;c&gt;" title="t &amp; &#39;q&#39;" width="100%"></p>',
    )
    expect(render('![plain](https://x.org/p.png)')).not.toContain('title=')
  })
})

describe('links', () => {
  test.each([
    ['a web address', '[site](https://example.org)', '<a href="https://example.org" target="_blank">site</a>'],
    ['a relative file', '[next](./next.md)', '<a href="./next.md" target="_blank">next</a>'],
    ['markdown in the label stays as written', '[**bold** `x`](mailto:a@b.c)', '<a href="mailto:a@b.c" target="_blank">**bold** `x`</a>'],
    ['the address and the label escaped', '[<b>](https://x.org/?a="1")', '<a href="https://x.org/?a=&quot;1&quot;" target="_blank">&lt;b&gt;</a>'],
  ])('%s', (_name, markdown, anchor) => {
    expect(render(markdown)).toBe(`<p>${anchor}</p>`)
  })
})

describe('everything else', () => {
  test('renders the standard way', () => {
    expect(render('# Title\n\n- one\n- two')).toBe('<h1>Title</h1>\n<ul>\n<li>one</li>\n<li>two</li>\n</ul>')
  })

  test.each([
    ['a block of markup', '<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ['inline markup', 'before <script>alert(1)</script> after', 'before &lt;script&gt;alert(1)&lt;/script&gt; after'],
  ])('shows raw HTML as text: %s', (_name, markdown, text) => {
    const html = render(markdown)
    expect(html).toContain(text)
    expect(html).not.toMatch(/<(img|script)/)
  })
})
