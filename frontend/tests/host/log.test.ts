import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { callerLocation, debug, error, info, trace, warn } from '@/host/log'
import { logError, logInfo } from '@/utils/quietLog'
import { FakeTransport } from '../support/fakeTransport'
import { eventually } from '../support/eventually'

describe('log', () => {
  let fake: FakeTransport

  beforeEach(() => {
    fake = new FakeTransport().on('plugin:log|log', () => null)
    setTransport(fake)
  })
  afterEach(() => setTransport(undefined))

  it.each([
    ['trace', trace, 1],
    ['debug', debug, 2],
    ['info', info, 3],
    ['warn', warn, 4],
    ['error', error, 5],
  ] as const)('%s sends its level, the message and the caller location', async (_name, write, level) => {
    await write('剪贴板监听已启动')
    expect(fake.calls).toHaveLength(1)
    const { cmd, args } = fake.calls[0]
    expect(cmd).toBe('plugin:log|log')
    expect(Object.keys(args).sort()).toEqual(['level', 'location', 'message'])
    expect(args.level).toBe(level)
    expect(args.message).toBe('剪贴板监听已启动')
    // The location names this test file, not the log module.
    expect(args.location).toMatch(/@.*log\.test\.ts:\d+:\d+$/)
  })

  it('names the calling function', async () => {
    async function startListening() {
      await info('started')
    }
    await startListening()
    expect(fake.calls[0].args.location).toMatch(/^startListening@.*log\.test\.ts:\d+:\d+$/)
  })

  it('names the code that wrote through the quiet wrappers, not the wrappers', async () => {
    function storeCopy() {
      logInfo('stored')
      logError('failed')
    }
    storeCopy()
    await eventually(() => expect(fake.calls).toHaveLength(2))
    for (const call of fake.calls) expect(call.args.location).toMatch(/^storeCopy@.*log\.test\.ts:\d+:\d+$/)
  })

  it('resolves even when the host refuses the line', async () => {
    fake.on('plugin:log|log', () => {
      throw 'not allowed'
    })
    await expect(error('x')).resolves.toBeUndefined()
    setTransport(undefined) // no bridge at all
    await expect(info('y')).resolves.toBeUndefined()
  })
})

describe('callerLocation', () => {
  it.each([
    [
      'a named frame in the web view form',
      'Error\n    at write (app://localhost/js/index.js:1:10)\n    at info (app://localhost/js/index.js:1:20)\n    at setup (app://localhost/js/index.js:1:234)\n    at x (y:1:1)',
      'setup@app://localhost/js/index.js:1:234',
    ],
    [
      'a frame without a name',
      'Error: boom\n    at write (a.js:1:1)\n    at error (a.js:2:2)\n    at app://localhost/js/index.js:7:89',
      '<anonymous>@app://localhost/js/index.js:7:89',
    ],
    [
      'a name with blanks',
      'Error\n at write (a.js:1:1)\n at info (a.js:2:2)\n at async Proxy.load (http://x:23000/src/a.ts:3:4)',
      'async Proxy.load@http://x:23000/src/a.ts:3:4',
    ],
    ['a frame that is no location', 'Error\n at write (a.js:1:1)\n at info (a.js:2:2)\n at new Promise (<anonymous>)', undefined],
    ['too short a stack', 'Error\n at write (a.js:1:1)\n at info (a.js:2:2)', undefined],
    [
      'the other form drops nameless and native frames',
      'write@app://localhost/a.js:1:1\n@app://localhost/a.js:9:9\ninfo@app://localhost/a.js:2:2\nforEach@[native code]\nsetup@app://localhost/a.js:3:4\n',
      'setup@app://localhost/a.js:3:4',
    ],
    ['no stack', undefined, undefined],
  ])('%s', (_name, stack, expected) => {
    expect(callerLocation(stack)).toBe(expected)
  })

  it.each([
    [
      'the web view form',
      'Error\n    at write (app://localhost/js/index.js:1:10)\n    at info (app://localhost/js/index.js:1:20)\n    at E (app://localhost/js/index.js:4:346)\n    at pickUp (app://localhost/js/ListPage-1a2b.js:1:234)',
      'pickUp@app://localhost/js/ListPage-1a2b.js:1:234',
    ],
    [
      'the other form',
      'write@app://localhost/a.js:1:1\ninfo@app://localhost/a.js:2:2\nE@app://localhost/a.js:4:346\n@app://localhost/a.js:9:9\npickUp@app://localhost/b.js:3:4\n',
      'pickUp@app://localhost/b.js:3:4',
    ],
    ['a wrapper called from nowhere', 'Error\n at write (a.js:1:1)\n at info (a.js:2:2)\n at E (a.js:4:4)', undefined],
  ])('past one call of a wrapper, %s', (_name, stack, expected) => {
    expect(callerLocation(stack, 1)).toBe(expected)
  })
})
