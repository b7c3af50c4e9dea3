import type { HLJSApi } from 'highlight.js'

// The code view's grammar for each code extension: keys as written, then the grammar's name in the
// highlighter. "py" is left to the Python grammar's own alias.
const GRAMMARS: readonly [keys: string, grammar: string][] = [
  ['c', 'c'],
  ['cpp cc cxx h hpp', 'cpp'],
  ['java jsp', 'java'],
  ['python', 'python'],
  ['go golang', 'go'],
  ['rs', 'rust'],
  ['kt kts', 'kotlin'],
  ['scala', 'scala'],
  ['swift', 'swift'],
  ['cs', 'csharp'],
  // Markup by the XML grammar, blocks between "<%" and "%>" as VBScript.
  ['html htm', 'vbscript-html'],
  ['css', 'css'],
  ['js jsx', 'javascript'],
  ['ts tsx', 'typescript'],
  ['php', 'php'],
  ['sh bash', 'bash'],
  ['pl', 'perl'],
  ['rb', 'ruby'],
  ['lua', 'lua'],
  ['r', 'r'],
  ['json', 'json'],
  ['xml', 'xml'],
  ['yaml yml', 'yaml'],
  ['ini toml', 'ini'],
  ['makefile mk mak make', 'makefile'],
  ['cmake', 'cmake'],
  ['gradle', 'gradle'],
  ['sql', 'sql'],
  ['dos bat cmd', 'dos'],
  ['nsh nsis', 'nsis'],
  ['vbs vbscript', 'vbscript'],
]

/**
 * Binds every code extension to its grammar in HLJS, the instance the code view highlights with.
 * The grammars themselves come with the instance; registering again is harmless.
 */
export function registerCodeGrammars(hljs: HLJSApi): void {
  for (const [keys, grammar] of GRAMMARS) {
    const definition = hljs.getLanguage(grammar)?.rawDefinition
    if (!definition) continue
    for (const key of keys.split(' ')) hljs.registerLanguage(key, definition)
  }
}
