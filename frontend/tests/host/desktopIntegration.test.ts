import { beforeEach, describe, expect, test } from 'vitest'
import * as autostart from '../../src/host/autostart'
import { isPermissionGranted, requestPermission, sendNotification } from '../../src/host/notification'
import { setTransport } from '../../src/host/transport'
import { FakeTransport } from '../support/fakeTransport'

describe('autostart and notifications', () => {
  let host: FakeTransport
  let enabled = false

  beforeEach(() => {
    enabled = false
    host = new FakeTransport('list')
      .on('plugin:autostart|is_enabled', () => enabled)
      .on('plugin:autostart|enable', () => ((enabled = true), null))
      .on('plugin:autostart|disable', () => ((enabled = false), null))
      .on('plugin:notification|is_permission_granted', () => false)
      .on('plugin:notification|request_permission', () => 'denied')
      .on('plugin:notification|notify', ({ options }) => {
        if (!(options as { title?: string }).title) throw 'invalid args `title`'
        return null
      })
    setTransport(host)
  })

  test('autostart follows enable and disable', async () => {
    expect(await autostart.isEnabled()).toBe(false)
    await autostart.enable()
    expect(await autostart.isEnabled()).toBe(true)
    await autostart.disable()
    expect(await autostart.isEnabled()).toBe(false)
    expect(host.calls.every((c) => Object.keys(c.args).length === 0)).toBe(true)
  })

  test('notifications send their options and pass refusals on', async () => {
    expect(await isPermissionGranted()).toBe(false)
    expect(await requestPermission()).toBe('denied')
    await sendNotification({ title: 'Vellumine', body: 'Ctrl+Alt+5' })
    await sendNotification('Vellumine')
    expect(host.calls.filter((c) => c.cmd === 'plugin:notification|notify').map((c) => c.args)).toEqual([
      { options: { title: 'Vellumine', body: 'Ctrl+Alt+5' } },
      { options: { title: 'Vellumine' } },
    ])
    await expect(sendNotification({ title: '' })).rejects.toBe('invalid args `title`')
  })
})
