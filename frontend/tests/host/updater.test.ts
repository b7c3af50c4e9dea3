import { afterEach, beforeEach, expect, test } from 'vitest'
import { setTransport } from '@/host/transport'
import { check, type DownloadEvent } from '@/host/updater'
import { FakeTransport } from '../support/fakeTransport'

let host: FakeTransport

const release = {
  rid: 7,
  currentVersion: '0.3.0',
  version: '0.4.0',
  date: '2025-03-01T10:00:00Z',
  body: '## Fixed',
  rawJson: { version: '0.4.0' },
}

beforeEach(() => {
  host = new FakeTransport('updater')
  setTransport(host)
})

afterEach(() => setTransport(undefined))

test('check answers null when the running version is the latest, else the release', async () => {
  host.on('plugin:updater|check', () => null)
  expect(await check()).toBeNull()

  host.on('plugin:updater|check', () => release)
  const update = await check()
  expect(update).toMatchObject({ currentVersion: '0.3.0', version: '0.4.0', date: '2025-03-01T10:00:00Z', body: '## Fixed' })
  expect(host.calls.map((call) => call.cmd)).toEqual(['plugin:updater|check', 'plugin:updater|check'])
})

test('check rejects with the host error', async () => {
  host.on('plugin:updater|check', () => {
    throw 'no update endpoint answered with a valid manifest'
  })
  await expect(check()).rejects.toBe('no update endpoint answered with a valid manifest')
})

test('download hands over the events of its own release, then stops listening', async () => {
  host.on('plugin:updater|check', () => release)
  const events: DownloadEvent[] = []
  host.on('plugin:updater|download', (args) => {
    expect(args).toEqual({ rid: 7 })
    host.deliver({ event: 'updater://download/8', windowLabel: '', payload: { event: 'Finished' } })
    for (const payload of [
      { event: 'Started', data: { contentLength: 10 } },
      { event: 'Progress', data: { chunkLength: 4 } },
      { event: 'Progress', data: { chunkLength: 6 } },
      { event: 'Finished' },
    ])
      host.deliver({ event: 'updater://download/7', windowLabel: '', payload })
    return null
  })
  const update = (await check())!
  await update.download((event) => events.push(event))
  expect(events.map((e) => e.event)).toEqual(['Started', 'Progress', 'Progress', 'Finished'])
  expect(host.listenerCount()).toBe(0)
})

test('a failed download rejects and stops listening; install names the release', async () => {
  host
    .on('plugin:updater|check', () => release)
    .on('plugin:updater|download', () => {
      throw "the update's signature does not match its content"
    })
    .on('plugin:updater|install', () => null)
  const update = (await check())!
  await expect(update.download()).rejects.toBe("the update's signature does not match its content")
  expect(host.listenerCount()).toBe(0)
  await update.install()
  expect(host.calls.at(-1)).toEqual({ cmd: 'plugin:updater|install', args: { rid: 7 } })
})
