import { readFileSync } from 'node:fs'
import type { Plugin } from 'vite'

// Puts the policy first in the document head, right after the character set, before anything loads.
export function insertPolicy(html: string, policy: string): string {
  const tag = `<meta http-equiv="Content-Security-Policy" content="${policy.trim().replaceAll('&', '&amp;').replaceAll('"', '&quot;')}">`
  const charset = /<meta charset="UTF-8"\s*\/?>/i
  if (!charset.test(html)) throw new Error('index.html must start its head with <meta charset="UTF-8">')
  return html.replace(charset, (match) => `${match}\n    ${tag}`)
}

// The host compiles the same policy file in, so the text lives in one place.
export function contentSecurityPolicy(policyFile: string): Plugin {
  return {
    name: 'content-security-policy',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => insertPolicy(html, readFileSync(policyFile, 'utf8')),
    },
  }
}
