import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'
import { setTransport } from '@/host/transport'
import { clearLogs, loadLogUsage, newLogFolder, openLogFolder } from '@/pages/settings/storage/logFolder'
import { createSettingsPageState } from '@/pages/settings/state/settingsPageState'
import { FakeTransport } from '../../support/fakeTransport'
import { clearLog, messages } from '../../support/logSpy'

vi.mock('@/host/log', () => import('../../support/logSpy'))
vi.mock('@/host/fs', () => import('../../support/nodeFs'))

let localData: string
let host: FakeTransport
let errors: string[]
let successes: string[]

const page = () =>
  createSettingsPageState({
    message: { error: (text) => errors.push(text), success: (text) => successes.push(text) },
    labels: () => ({ logClearSuccessMsg: 'cleared' }),
  })

beforeEach(() => {
  localData = mkdtempSync(join(tmpdir(), 'vellumine-logs-'))
  host = new FakeTransport('settings')
    .on('plugin:path|resolve_directory', () => localData)
    .on('open_folder', () => null)
  setTransport(host)
  errors = []
  successes = []
  clearLog()
})
afterEach(() => rmSync(localData, { recursive: true, force: true }))

function logFiles(sizes: Record<string, number>): void {
  mkdirSync(join(localData, 'logs'), { recursive: true })
  for (const [name, size] of Object.entries(sizes)) writeFileSync(join(localData, 'logs', name), 'x'.repeat(size))
}

describe('the log line', () => {
  test('the usage adds up every entry of the local-data logs folder', async () => {
    logFiles({ 'logs.log': 1000, 'logs_2025-03-07_14-05-09.log': 1_024_000 })
    const log = newLogFolder()
    await loadLogUsage(log)
    expect(log).toEqual({ path: `${localData}/logs`, size: 1_025_000, loading: false })
  })

  test('without a log folder the usage stays loading', async () => {
    const log = newLogFolder()
    await expect(loadLogUsage(log)).rejects.toBeTruthy()
    expect(log.loading).toBe(true)
  })

  test('clearing deletes every entry, shows the new usage and says so', async () => {
    logFiles({ 'logs.log': 10, 'logs_2025-03-07_14-05-09.log': 20 })
    const settings = page()
    const log = newLogFolder()
    await loadLogUsage(log)
    await clearLogs(settings, log)
    expect(readdirSync(join(localData, 'logs'))).toEqual([])
    expect(log).toMatchObject({ size: 0, loading: false })
    expect(successes).toEqual(['cleared'])
    expect(messages('info')).toContain(`[文件系统] 删除文件成功,filePath:${localData}/logs/logs.log`)
    expect(settings.isSavingSettings.value).toBe(false)
  })

  test('a folder that cannot be listed is logged and nothing is said', async () => {
    const settings = page()
    await clearLogs(settings, newLogFolder())
    expect(messages('error')).toEqual([expect.stringMatching(/^清空日志文件失败:.*ENOENT/)])
    expect([successes, errors]).toEqual([[], []])
    expect(existsSync(join(localData, 'logs'))).toBe(false)
  })

  test('the hint opens the file manager on the log folder', async () => {
    await openLogFolder(page(), newLogFolder())
    expect(host.calls.filter((c) => c.cmd === 'open_folder').map((c) => c.args)).toEqual([{ path: `${localData}/logs` }])
  })
})
