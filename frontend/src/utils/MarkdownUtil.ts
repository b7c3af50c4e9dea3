import { Renderer, type Tokens } from 'marked'
import { sep } from '@/host/path'
import { assetUrl } from './assetUrl'

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c])
}

/** FOLDER without its last segment; nothing is left of a folder without a separator. */
function parentOf(folder: string, separator: string): string {
  const cut = folder.lastIndexOf(separator)
  return cut < 0 ? '' : folder.slice(0, cut)
}

/** "../../a.png" from FOLDER: one folder up per leading "../". */
function resolveParentPath(folder: string, source: string, separator: string): string {
  let rest = source
  let base = folder
  while (rest.startsWith('../')) {
    rest = rest.slice(3)
    base = parentOf(base, separator)
  }
  return base + separator + rest
}

function imageSource(source: string, filePath: string | undefined, separator: string): string {
  if (source.startsWith('http://') || source.startsWith('https://')) return source
  if (filePath && (source.startsWith('./') || source.startsWith('../'))) {
    const folder = parentOf(filePath, separator)
    return assetUrl(source.startsWith('./') ? folder + separator + source.slice(2) : resolveParentPath(folder, source, separator))
  }
  return assetUrl(source)
}

/**
 * A renderer for marked: images load local files through the asset protocol (relative ones from
 * the folder of FILE_PATH), links open in a new window, which the shell hands to the system for
 * http, https, mailto and tel and drops otherwise. Raw HTML shows as text: files and release notes
 * are not trusted to run markup.
 */
export function createMarkdownRenderer(filePath?: string, separator: string = sep()): Renderer {
  const renderer = new Renderer()
  renderer.image = ({ href, title, text }: Tokens.Image) => {
    const titleAttribute = title ? ` title="${escapeHtml(title)}"` : ''
    return `<img src="${escapeHtml(imageSource(href, filePath, separator))}" alt="${escapeHtml(text)}"${titleAttribute} width="100%">`
  }
  renderer.link = ({ href, text }: Tokens.Link) => `<a href="${escapeHtml(href)}" target="_blank">${escapeHtml(text)}</a>`
  renderer.html = ({ text }: Tokens.HTML | Tokens.Tag) => escapeHtml(text)
  return renderer
}
