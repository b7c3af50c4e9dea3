// Highlights whole files off the page's thread: a large file takes seconds.
import hljs from 'highlight.js'
import { registerCodeGrammars } from './codeGrammars'
import { highlightIntoBlocks, type HighlightAnswer, type HighlightRequest } from './codeHighlight'

registerCodeGrammars(hljs)

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<HighlightRequest>) => void) | null
  postMessage(answer: HighlightAnswer): void
}

scope.onmessage = ({ data: { id, text, language } }) => {
  scope.postMessage({ id, blocks: highlightIntoBlocks(hljs, text, language) })
}
