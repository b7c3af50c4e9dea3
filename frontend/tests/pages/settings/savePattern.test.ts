import { beforeEach, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { saveSetting } from '@/pages/settings/state/savePattern'
import { createSettingsPageState } from '@/pages/settings/state/settingsPageState'
import { FakeTransport } from '../../support/fakeTransport'
import { clearLog, messages } from '../../support/logSpy'

vi.mock('@/host/log', () => import('../../support/logSpy'))

let host: FakeTransport
let said: string[]

beforeEach(() => {
  clearLog()
  host = new FakeTransport('settings')
  setTransport(host)
  said = []
})

function page() {
  return createSettingsPageState({ message: { error: (text) => said.push(text) }, labels: () => ({ saveFailedMsg: 'Save failed' }) })
}

test.each([
  ['the event goes before the commit', false],
  ['the commit goes before the event', true],
])('a save stores, announces and commits: %s', async (_, commitFirst) => {
  const state = page()
  let savingWhileStoring = false
  let committedWhenAnnounced: boolean | undefined
  const deliver = host.emit.bind(host)
  host.emit = async (event, payload) => {
    committedWhenAnnounced = state.savedSettings.alwaysOnTop === false
    return deliver(event, payload)
  }
  state.editedSettings.alwaysOnTop = false
  const ok = await saveSetting(state, {
    key: 'alwaysOnTop',
    value: false,
    store: async () => {
      savingWhileStoring = state.isSavingSettings.value
    },
    event: { name: 'update-always-on-top', payload: { isTop: false } },
    commitFirst,
    failureLog: '保存窗口置顶出错:',
  })
  expect(ok).toBe(true)
  expect(committedWhenAnnounced).toBe(commitFirst)
  expect(savingWhileStoring).toBe(true)
  expect(state.isSavingSettings.value).toBe(false)
  expect([state.savedSettings.alwaysOnTop, state.editedSettings.alwaysOnTop]).toEqual([false, false])
  expect(host.emitted).toEqual([{ event: 'update-always-on-top', payload: { isTop: false } }])
  expect(said).toEqual([])
})

test.each([
  ['the setter', 'store'],
  ['the event', 'event'],
])('when %s fails, the control shows the committed value and the failure is said', async (_, failing) => {
  const state = page()
  state.editedSettings.maxHistoryItems = 500
  if (failing === 'event')
    host.emit = async () => {
      throw 'event bus gone'
    }
  const ok = await saveSetting(state, {
    key: 'maxHistoryItems',
    value: 500,
    store: async () => {
      if (failing === 'store') throw new Error('disk full')
    },
    event: { name: 'update-data-history-restrict', payload: {} },
    failureLog: '修改最大历史记录项出错:',
  })
  expect(ok).toBe(false)
  expect(state.editedSettings.maxHistoryItems).toBe(2000)
  expect(state.savedSettings.maxHistoryItems).toBe(2000)
  expect(state.isSavingSettings.value).toBe(false)
  expect(said).toEqual(['Save failed'])
  expect(messages('error')).toEqual([`修改最大历史记录项出错:${failing === 'store' ? 'disk full' : 'event bus gone'}`])
})
