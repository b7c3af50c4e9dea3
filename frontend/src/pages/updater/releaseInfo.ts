import { Marked } from 'marked'
import { createMarkdownRenderer } from '@/utils/MarkdownUtil'
import { sanitizeHtml } from '@/utils/sanitizeHtml'

// What the updater window shows of a release: its version, date and notes.

export interface ReleaseRecord {
  version: string
  date?: string
  body?: string
}

export interface ReleaseInfo {
  version: string
  pubDate: string
  /** The notes as HTML, safe to insert. */
  notes: string
}

/** Release notes from markdown to HTML: a single line break stays a break; raw markup shows as text. */
export function renderReleaseNotes(markdown: string): string {
  const html = new Marked({ gfm: true, breaks: true, renderer: createMarkdownRenderer() }).parse(markdown, { async: false })
  return sanitizeHtml(html)
}

export function toReleaseInfo(update: ReleaseRecord): ReleaseInfo {
  return { version: update.version, pubDate: update.date ?? '', notes: renderReleaseNotes(update.body ?? '') }
}

export function isPreRelease(version: string): boolean {
  return version.includes('beta')
}

/** The publication day in the engine's local date format, without the time. */
export function formatReleaseDate(pubDate: string): string {
  return new Date(pubDate).toLocaleDateString()
}
