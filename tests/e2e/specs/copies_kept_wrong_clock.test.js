// A copy kept for the next start from a run whose clock said 1970: stored at its own time, it is
// older than what the history keeps, and the user hears in the log which copy went and why.
import { describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { startDesktop } from '../support/desktop.js'
import { waitFor, withOutputOf } from '../support/program.js'
import { dataFolder, journalsHoldNothing, rowsLike } from '../support/keptCopies.js'

describe('a kept copy timed 1970', () => {
  test('the retention pass of its own row takes it, and the log names it by type and size, with its time and the limits', async () => {
    const text = `copied while the clock said 1970 ${Math.random()}`
    const desktop = await startDesktop({
      settings: { dataRetentionDays: 30, maxHistoryItems: 2000 },
      prepare: (session) => {
        mkdirSync(dataFolder(session), { recursive: true })
        writeFileSync(join(dataFolder(session), 'unstored_clipboard_changes.json'), JSON.stringify([{ content: text, copy_time: 86_400_000, type: 'text' }]))
      },
    })
    try {
      const { program, list, session } = desktop
      const said = `剪贴板内容存储后即被历史数据清理删除，复制时间：1970-01-02T00:00:00.000Z，保留时长：30天，保留条数：2000条：type text, ${text.length} chars`
      await waitFor('the line naming the copy', async () => program.output.join('').includes(said)).catch(withOutputOf(program))
      assert.deepEqual(await rowsLike(list, text), [])
      assert.ok(!program.output.join('').includes(text), 'the log holds no copied text')
      await waitFor('the journals emptied', async () => journalsHoldNothing(session))
    } finally {
      await desktop.stop()
    }
  })
})
