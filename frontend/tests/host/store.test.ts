import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import { setTransport } from '../../src/host/transport'
import { load, Store } from '../../src/host/store'
import { FakeTransport } from '../support/fakeTransport'

let host: FakeTransport

beforeEach(() => {
  host = new FakeTransport()
  host.on('plugin:store|load', (args) => args.path)
  setTransport(host)
})

afterEach(() => setTransport(undefined))

describe('load', () => {
  test('sends the path with the options and names the store by the path the host answers', async () => {
    const store = await load('settings.json', { defaults: {}, autoSave: true })
    expect(host.calls).toEqual([
      { cmd: 'plugin:store|load', args: { path: 'settings.json', options: { defaults: {}, autoSave: true } } },
    ])
    expect(store).toBeInstanceOf(Store)
    expect(store.path).toBe('settings.json')
  })

  test('sends no options when none are given', async () => {
    await Store.load('run.json')
    expect(host.calls[0].args).toEqual({ path: 'run.json' })
  })

  test('rejects with the host error text', async () => {
    host.on('plugin:store|load', () => {
      throw 'failed to read /data/settings.json: Permission denied'
    })
    await expect(load('settings.json')).rejects.toBe('failed to read /data/settings.json: Permission denied')
  })
})

describe('a loaded store', () => {
  const answers: Record<string, unknown> = {
    'plugin:store|set': null,
    'plugin:store|has': true,
    'plugin:store|delete': false,
    'plugin:store|keys': ['theme'],
    'plugin:store|values': ['dark'],
    'plugin:store|entries': [['theme', 'dark']],
    'plugin:store|length': 1,
    'plugin:store|clear': null,
    'plugin:store|reset': null,
    'plugin:store|reload': null,
    'plugin:store|save': null,
  }

  test.each([
    ['set', (s: Store) => s.set('theme', { a: [1] }), { key: 'theme', value: { a: [1] } }, undefined],
    ['has', (s: Store) => s.has('theme'), { key: 'theme' }, true],
    ['delete', (s: Store) => s.delete('theme'), { key: 'theme' }, false],
    ['keys', (s: Store) => s.keys(), {}, ['theme']],
    ['values', (s: Store) => s.values(), {}, ['dark']],
    ['entries', (s: Store) => s.entries(), {}, [['theme', 'dark']]],
    ['length', (s: Store) => s.length(), {}, 1],
    ['clear', (s: Store) => s.clear(), {}, undefined],
    ['reset', (s: Store) => s.reset(), {}, undefined],
    ['reload', (s: Store) => s.reload(), {}, undefined],
    ['save', (s: Store) => s.save(), {}, undefined],
  ] as const)('%s sends its path and arguments', async (name, run, extra, expected) => {
    for (const [cmd, answer] of Object.entries(answers)) host.on(cmd, () => answer)
    const store = await load('settings.json', { defaults: {}, autoSave: true })
    host.calls.length = 0

    await expect(run(store)).resolves.toEqual(expected)
    expect(host.calls).toEqual([{ cmd: `plugin:store|${name}`, args: { path: 'settings.json', ...extra } }])
  })

  test('get tells a stored null from a missing key', async () => {
    const stored: Record<string, unknown> = { theme: 'dark', imageBasePath: null }
    host.on('plugin:store|get', ({ key }) => {
      const name = key as string
      return name in stored ? [stored[name], true] : [null, false]
    })
    const store = await load('settings.json')

    expect(await store.get('theme')).toBe('dark')
    expect(await store.get('imageBasePath')).toBeNull()
    expect(await store.get('languages')).toBeUndefined()
    expect(host.calls.at(-1)).toEqual({ cmd: 'plugin:store|get', args: { path: 'settings.json', key: 'languages' } })
  })

  test('passes a failure of the host on to the caller', async () => {
    host.on('plugin:store|save', () => {
      throw 'failed to save /data/run.json: replacing the file: No space left on device'
    })
    const store = await load('run.json')
    await expect(store.save()).rejects.toBe('failed to save /data/run.json: replacing the file: No space left on device')
  })
})
