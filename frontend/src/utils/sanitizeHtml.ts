// Markup from outside the program (release notes rendered from markdown) goes into a page only
// through here: a fixed set of elements and attributes survives, no script, no event handler, no
// address that could run code.

/** Elements dropped with everything inside them. */
const DROPPED = new Set(['script', 'style', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'template',
  'svg', 'math', 'noscript', 'link', 'meta', 'base', 'form', 'textarea', 'select', 'button', 'title', 'head'])

/** Elements kept, with the attributes each may keep; any other element gives way to its children. */
const KEPT: Record<string, readonly string[]> = {
  a: ['href', 'title', 'target'],
  img: ['src', 'alt', 'title', 'width'],
  input: ['type', 'checked', 'disabled'],
  code: ['class'],
  ol: ['start'],
  th: ['align'],
  td: ['align'],
  ...Object.fromEntries(
    ['p', 'br', 'hr', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'li', 'blockquote', 'pre', 'em', 'strong', 'del', 's',
      'table', 'thead', 'tbody', 'tr', 'span', 'div', 'sup', 'sub'].map((tag) => [tag, []]),
  ),
}

const OPENABLE_ADDRESS = /^(https?:|mailto:|tel:)/i
const IMAGE_ADDRESS = /^(https?:|asset:)/i

/** Addresses the system's default handler may open from a page: web pages, mail and telephone. */
export function isOpenableAddress(address: string): boolean {
  return OPENABLE_ADDRESS.test(address)
}

function keepsAttribute(tag: string, name: string, value: string): boolean {
  if (!KEPT[tag].includes(name)) return false
  if (name === 'href') return isOpenableAddress(value)
  if (name === 'src') return IMAGE_ADDRESS.test(value)
  return true
}

function clean(node: Node): void {
  for (const child of [...node.childNodes]) {
    if (child.nodeType === Node.ELEMENT_NODE) cleanElement(child as Element)
    else if (child.nodeType !== Node.TEXT_NODE) child.parentNode?.removeChild(child)
  }
}

function cleanElement(element: Element): void {
  const tag = element.localName
  if (DROPPED.has(tag) || (tag === 'input' && element.getAttribute('type') !== 'checkbox')) {
    element.remove()
    return
  }
  clean(element)
  if (!(tag in KEPT)) {
    element.replaceWith(...element.childNodes)
    return
  }
  for (const { name, value } of [...element.attributes]) {
    if (!keepsAttribute(tag, name, value)) element.removeAttribute(name)
  }
  // A task list's box shows its state; it is never a control.
  if (tag === 'input') element.setAttribute('disabled', '')
}

/** HTML with only the elements and attributes above left, as text to insert. */
export function sanitizeHtml(html: string): string {
  const template = document.createElement('template')
  template.innerHTML = html
  clean(template.content)
  return template.innerHTML
}
