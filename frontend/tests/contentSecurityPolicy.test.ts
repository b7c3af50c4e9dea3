import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, test } from 'vitest'
import { insertPolicy } from '../build-plugins/contentSecurityPolicy'

const policyFile = resolve(__dirname, '../../src/config/content_security_policy.txt')

describe('insertPolicy', () => {
  test('puts the policy right after the character set, before any script or link', () => {
    const source = readFileSync(resolve(__dirname, '../index.html'), 'utf8')
    const policy = readFileSync(policyFile, 'utf8')
    const html = insertPolicy(source, policy)
    const head = html.slice(html.indexOf('<head>'), html.indexOf('</head>'))
    const tags = [...head.matchAll(/<(meta|link|script|style|title)\b[^>]*>/g)].map((m) => m[0])
    expect(tags[0]).toMatch(/^<meta charset="UTF-8"/)
    expect(tags[1]).toBe(`<meta http-equiv="Content-Security-Policy" content="${policy.trim()}">`)
  })

  test('keeps the six directives of the policy in order, with no remote host', () => {
    const policy = readFileSync(policyFile, 'utf8').trim()
    const directives = policy.split(';').map((d) => d.trim()).filter(Boolean).map((d) => d.split(' ')[0])
    expect(directives).toEqual(['default-src', 'img-src', 'media-src', 'script-src', 'style-src', 'connect-src'])
    expect(policy).not.toMatch(/https?:\/\//)
  })

  test('escapes quotes so the policy cannot end the attribute', () => {
    expect(insertPolicy('<meta charset="UTF-8">', `a "b" & c`)).toContain('content="a &quot;b&quot; &amp; c"')
  })

  test('refuses a document without the character set first', () => {
    expect(() => insertPolicy('<head></head>', 'x')).toThrow(/charset/)
  })
})
