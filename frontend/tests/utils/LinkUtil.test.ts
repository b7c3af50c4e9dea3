import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import { fetchPageTitle, isLink, openLink } from '@/utils/LinkUtil'
import { FakeTransport } from '../support/fakeTransport'
import { eventually } from '../support/eventually'

let host: FakeTransport

beforeEach(() => {
  host = new FakeTransport('list')
  setTransport(host)
})

afterEach(() => setTransport(undefined))

test.each([
  ['http://example.org', true],
  ['https://example.org/a?b=c', true],
  ['HTTPS://example.org', false],
  [' https://example.org', false],
  ['ftp://example.org', false],
  ['http:/example.org', false],
  ['', false],
])('isLink(%j) is %s', (text, expected) => {
  expect(isLink(text)).toBe(expected)
})

describe('fetchPageTitle', () => {
  test.each([
    ['a title', 'Example Domain', 'Example Domain'],
    ['an empty title stays empty', '', ''],
    ['no title', 'NotFound', null],
  ])('%s', async (_name, answer, expected) => {
    host.on('fetch_page_title', () => answer)
    expect(await fetchPageTitle('https://example.org')).toBe(expected)
    expect(host.calls).toEqual([{ cmd: 'fetch_page_title', args: { url: 'https://example.org' } }])
  })

  test('a failed fetch reaches the caller with its text', async () => {
    host.on('fetch_page_title', () => {
      throw 'operation timed out'
    })
    await expect(fetchPageTitle('https://example.org')).rejects.toBe('operation timed out')
  })

  test('a text that is no link is not fetched', async () => {
    expect(await fetchPageTitle('example.org')).toBeNull()
    expect(host.calls).toEqual([])
  })
})

describe('openLink', () => {
  test('hands the address to the opener', async () => {
    host.on('plugin:opener|open_url', () => null)
    openLink('https://example.org')
    await eventually(() => expect(host.calls).toEqual([{ cmd: 'plugin:opener|open_url', args: { url: 'https://example.org' } }]))
  })

  test('a refused address is swallowed, not left as an unhandled rejection', async () => {
    host.on('plugin:opener|open_url', () => {
      throw 'Not allowed to open url file:///etc'
    })
    expect(() => openLink('file:///etc')).not.toThrow()
    await eventually(() => expect(host.calls).toHaveLength(1))
    await new Promise((resolve) => setTimeout(resolve, 0))
  })
})
