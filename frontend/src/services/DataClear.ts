import { errorText } from '@/utils/errorText'
import { setLongInterval, type TimerHandle } from '@/utils/longTimer'
import { logError, logInfo } from '@/utils/quietLog'
import { ClipboardDB, RETENTION_STEP_ROWS } from './database/ClipboardDB'
import { retentionSettings } from './retentionSettings'

/** The most rows the first step of a pass deletes (later steps take RETENTION_STEP_ROWS). */
export const FIRST_STEP_ROWS = 100

/** Keeps the history within the age and count limits of the settings. */
export class DataClear {
  private static instance: DataClear | undefined
  private static creating: Promise<DataClear> | undefined

  dataClearInterval: TimerHandle | undefined
  readonly intervalTime = 3_600_000
  dataRetentionDays = 0
  maxHistoryItems = 0

  private constructor() {}

  /** The window's instance with both limits read; callers meanwhile wait for the same reading. */
  static async getInstance(): Promise<DataClear> {
    if (DataClear.instance) return DataClear.instance
    if (!DataClear.creating) {
      DataClear.creating = DataClear.create().finally(() => {
        DataClear.creating = undefined
      })
    }
    return DataClear.creating
  }

  private static async create(): Promise<DataClear> {
    const settings = retentionSettings()
    const retention = new DataClear()
    retention.dataRetentionDays = await settings.getDataRetentionDays()
    retention.maxHistoryItems = await settings.getMaxHistoryItems()
    DataClear.instance = retention
    return retention
  }

  setDataRetentionDays(days: number): void {
    this.dataRetentionDays = days
  }

  setMaxHistoryItems(max: number): void {
    this.maxHistoryItems = max
  }

  /** Starts the hourly pass while an age limit is set; without one, only inserts trim the history. */
  startDataClear(): void {
    if (this.dataClearInterval || !(this.dataRetentionDays > 0)) return
    this.dataClearInterval = setLongInterval(() => void this.dataClear(), this.intervalTime)
    logInfo('初始化自动清理数据任务')
  }

  stopDataClear(): void {
    if (!this.dataClearInterval) return
    this.dataClearInterval.cancel()
    this.dataClearInterval = undefined
    logInfo('停止自动清理数据任务')
  }

  /** The rest of a large cut, deleted a step at a time after the pass that found it. */
  private cutting: Promise<void> | undefined

  /**
   * One pass: the age rule, then the count rule. Never throws. It answers after one step of each:
   * what more is due goes on a step at a time, and a pass meanwhile leaves it to that.
   */
  async dataClear(): Promise<void> {
    if (this.cutting) return
    try {
      const db = await ClipboardDB.getInstance()
      // The pass after a copy holds its card until here: its first step is a small one.
      const first = await this.clearStep(db, FIRST_STEP_ROWS)
      if (!first.more) return this.logCut(first)
      this.cutting = this.clearRest(db, first).finally(() => {
        this.cutting = undefined
      })
    } catch (err) {
      logError(`数据清理异常:${errorText(err)}`)
    }
  }

  /** Resolves once no cut is going on. */
  async cutDone(): Promise<void> {
    while (this.cutting) await this.cutting
  }

  private async clearStep(db: ClipboardDB, atMost = RETENTION_STEP_ROWS): Promise<Cut> {
    const expired = await db.clearClipboardItems(this.dataRetentionDays, atMost)
    const surplus = await db.clearHistoryItems(this.maxHistoryItems, atMost)
    return { expired: expired.removed, surplus: surplus.removed, more: expired.more || surplus.more }
  }

  private async clearRest(db: ClipboardDB, first: Cut): Promise<void> {
    const cut = { ...first }
    try {
      while (cut.more) {
        const step = await this.clearStep(db)
        cut.expired += step.expired
        cut.surplus += step.surplus
        cut.more = step.more
      }
    } catch (err) {
      logError(`数据清理异常:${errorText(err)}`)
    }
    this.logCut(cut)
  }

  private logCut({ expired, surplus }: Cut): void {
    if (expired + surplus === 0) return
    logInfo(
      `清理历史数据完成，成功删除${expired}条超过保留时长的数据，删除${surplus}条超过保留条数限制的数据，` +
        `保留时长：${this.dataRetentionDays}天，保留条数：${this.maxHistoryItems}条`,
    )
  }
}

/** Rows a pass deleted by each rule, and whether more are due. */
interface Cut {
  expired: number
  surplus: number
  more: boolean
}
