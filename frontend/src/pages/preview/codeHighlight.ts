import type { HLJSApi } from 'highlight.js'
import { splitMarkupIntoLineBlocks } from './lineBlocks'

/** What the code view's highlighter is asked: one whole file's text in one grammar. */
export interface HighlightRequest {
  id: number
  text: string
  language: string
}

export interface HighlightAnswer {
  id: number
  /** The highlighted markup of the whole text, in line blocks. */
  blocks: string[]
}

/**
 * TEXT highlighted whole in LANGUAGE, exactly as the kit's code view highlights it, then cut into
 * line blocks. Tokens that run over many lines (comments, strings) need the whole text.
 */
export function highlightIntoBlocks(hljs: HLJSApi, text: string, language: string): string[] {
  return splitMarkupIntoLineBlocks(hljs.highlight(text, { language }).value)
}
