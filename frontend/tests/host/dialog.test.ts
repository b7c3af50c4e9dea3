import { beforeEach, describe, expect, test } from 'vitest'
import { ask, confirm, message, open, save } from '../../src/host/dialog'
import { setTransport } from '../../src/host/transport'
import { FakeTransport } from '../support/fakeTransport'

describe('dialogs', () => {
  let host: FakeTransport
  let pressed: string

  beforeEach(() => {
    host = new FakeTransport('settings')
      .on('plugin:dialog|message', () => pressed)
      .on('plugin:dialog|open', ({ options }) => ((options as { multiple?: boolean }).multiple ? ['/a', '/b'] : null))
      .on('plugin:dialog|save', () => '/home/me/customTheme.vlth')
    setTransport(host)
  })

  test('ask and confirm ask with their own buttons and answer true only for Yes or Ok', async () => {
    const cases = [
      { run: () => ask('Update?', { title: 'Plugin', kind: 'warning' as const }), buttons: 'YesNo', press: 'Yes', answer: true },
      { run: () => ask('Update?'), buttons: 'YesNo', press: 'No', answer: false },
      { run: () => confirm('Delete?', 'Tags'), buttons: 'OkCancel', press: 'Ok', answer: true },
      { run: () => confirm('Delete?'), buttons: 'OkCancel', press: 'Cancel', answer: false },
    ]
    for (const c of cases) {
      pressed = c.press
      expect(await c.run()).toBe(c.answer)
      expect(host.calls.at(-1)!.args.buttons).toBe(c.buttons)
    }
    expect(host.calls[0].args).toEqual({ message: 'Update?', buttons: 'YesNo', title: 'Plugin', kind: 'warning' })
    expect(host.calls[2].args).toEqual({ message: 'Delete?', buttons: 'OkCancel', title: 'Tags' })
  })

  test('message has one button; open and save hand their options over as they are', async () => {
    pressed = 'Ok'
    expect(await message('Saved', { okLabel: 'Fine' })).toBe('Ok')
    expect(host.calls.at(-1)!.args).toEqual({ message: 'Saved', buttons: 'Ok', okLabel: 'Fine' })

    const filters = [{ name: 'Plugin Package', extensions: ['zip'] }]
    expect(await open({ filters })).toBeNull()
    expect(await open({ multiple: true })).toEqual(['/a', '/b'])
    expect(await save({ defaultPath: 'customTheme' })).toBe('/home/me/customTheme.vlth')
    expect(host.calls.slice(-3).map((c) => c.args)).toEqual([
      { options: { filters } },
      { options: { multiple: true } },
      { options: { defaultPath: 'customTheme' } },
    ])
  })
})
