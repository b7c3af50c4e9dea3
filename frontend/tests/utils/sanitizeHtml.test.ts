import { expect, test } from 'vitest'
import { sanitizeHtml } from '@/utils/sanitizeHtml'

// Markup that the markdown renderer never writes itself, as it could reach the page some other way.
test.each([
  ['a script element', '<p>a</p><script>alert(1)</script>', '<p>a</p>'],
  ['a script inside svg', '<p>ok</p><svg><script>alert(1)</script></svg>', '<p>ok</p>'],
  ['event handlers and styles', '<p onclick="x()" style="color:red">t</p>', '<p>t</p>'],
  ['a script address', '<a href="javascript:alert(1)" onmouseover="x()">t</a>', '<a>t</a>'],
  ['a script address in capitals and with a leading blank', '<a href=" JAVASCRIPT:alert(1)">t</a>', '<a>t</a>'],
  ['a data address', '<a href="data:text/html,<b>x</b>">t</a>', '<a>t</a>'],
  ['web, mail and telephone links', '<a href="https://x.org/" target="_blank">w</a><a href="mailto:a@b.c">m</a><a href="tel:+1">t</a>',
    '<a href="https://x.org/" target="_blank">w</a><a href="mailto:a@b.c">m</a><a href="tel:+1">t</a>'],
  ['an image with a handler', '<img src="x" onerror="alert(1)" alt="a">', '<img alt="a">'],
  ['web and local images', '<img src="https://x.org/a.png"><img src="asset://localhost/%2Fa.png">',
    '<img src="https://x.org/a.png"><img src="asset://localhost/%2Fa.png">'],
  ['frames, objects and forms', '<iframe src="https://x.org"></iframe><object data="x"></object><form><button>b</button></form>ok', 'ok'],
  ['an unknown element gives way to its text', '<p><marquee>moving</marquee></p>', '<p>moving</p>'],
  ['a text field', '<input type="text" value="x">', ''],
  ['a task box stays shown, never a control', '<li><input type="checkbox" checked=""> done</li>', '<li><input type="checkbox" checked="" disabled=""> done</li>'],
  ['comments', '<p>a<!-- <script>x</script> --></p>', '<p>a</p>'],
  ['text stays escaped', '<p>&lt;script&gt;</p>', '<p>&lt;script&gt;</p>'],
])('%s', (_name, html, expected) => {
  expect(sanitizeHtml(html)).toBe(expected)
})
