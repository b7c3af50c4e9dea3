import Database, { wasGivenUp } from '@/host/sql'
import { errorText } from '@/utils/errorText'
import { logError, logInfo } from '@/utils/quietLog'
import { DataClear } from '../DataClear'
import { NEXT_COPY_ORDER } from './copyOrder'
import { containsTest } from './likePattern'
import type { ClipboardItemRecord, ItemPage, PluginFields, PluginRecord, RowReadOptions, SearchFilter, TagRecord } from './records'
import { announceRowsRemoved } from './removedRows'
import { deleteSavedImages, expiryCutoff } from './retention'
import { exactCountOf } from './exactCounts'
import { everyRunQuery } from './searchCandidates'
import { stateColumns, type HistoryState } from './historyChanges'
import { chunkLongRowsStep } from './longRowChunks'
import { retireOldIndexStep } from './retiredIndexes'
import { createSchema } from './schema'
import { buildSearchIndexStep, createSearchIndex, DELETE_ALL_ROWS, HEAD_CHARS, keyBytes, keyHead, ROW_SIZE, rowsWithin, searchIndexBuilt, TEXT_KEYS } from './searchIndex'
import {
  candidateCountStatement,
  COUNT_PART,
  countStatement,
  earlierPageStatement,
  exactCountStatement,
  FEW_MATCHES,
  isUsableText,
  itemColumns,
  pageLimit,
  pageStatement,
  readsFoundRows,
  testsText,
  textMatchStatement,
  type CandidateCount,
  type ExactCounts,
  type OrderKeys,
  type SearchPlan,
  type Statement,
} from './searchStatements'
import { tagAggregateSql, withTags } from './tagAggregate'

const CONNECTION = 'sqlite:clipboard.db'

/**
 * The most rows one retention step deletes: a cut of tens of thousands goes in steps, each of them
 * short, so the list's own calls (a copy's row among them) are never held behind it for long.
 */
export const RETENTION_STEP_ROWS = 500

/** What one retention step did: how many rows went, and whether more are due. */
export interface RetentionStep {
  removed: number
  more: boolean
}

const NOTHING_REMOVED: RetentionStep = { removed: 0, more: false }

/**
 * How many times at most a count in parts goes on (or is made again) for rows that changed while it
 * ran, before it answers what it counted: rows that keep changing are counted again by the list.
 */
const COUNT_ROUNDS = 3

/** The rows a retention rule deletes: a condition and an order of fixed text over bound values. */
interface RetentionRule {
  where: string
  order: string
  values: unknown[]
}

/**
 * The SET list of a repeat copied at the time bound as TIME: the row takes that time and the next
 * place in copy order, unless ONLYIFNEWER is bound true and its time is not before TIME. SQLite
 * reads the row's old values in every SET expression.
 */
const REPEAT_COPY = (time: string, onlyIfNewer: string) => {
  const moves = `(NOT ${onlyIfNewer} OR copy_time < ${time})`
  return `copy_time = CASE WHEN ${moves} THEN ${time} ELSE copy_time END, copy_order = CASE WHEN ${moves} THEN ${NEXT_COPY_ORDER} ELSE copy_order END`
}

/** The next part's ids, aimed at COUNT_PART.aimMs from how long the last part of SIZE ids took. */
function nextCountPart(size: number, tookMs: number): number {
  const scaled = tookMs > 0 ? (size * COUNT_PART.aimMs) / tookMs : size * 4
  return Math.round(Math.min(COUNT_PART.most, Math.max(COUNT_PART.least, Math.min(scaled, size * 4))))
}

/** The history's state, with how many rows have ids past the one it was asked from. */
type StateSince = HistoryState & { newer: number }

/** A row of a page; its first page may carry the total (see `SearchPlan.totalWithPage`). */
type PageRow = ClipboardItemRecord & { found_total?: number }

/** What a count found, and the history's state when it ended. */
interface Counted {
  total: number
  state: StateSince
}

/**
 * The ids the first part of a count of IDS ids reads: where it tests the rows the index found, as
 * many as hold a few thousand of them, if they lie evenly.
 */
function firstCountPart(plan: SearchPlan, ids: number): number {
  if (!plan.countByIndex || plan.longOnly || !plan.candidates) return COUNT_PART.first
  return Math.round(Math.min(COUNT_PART.most, Math.max(COUNT_PART.least, (ids * COUNT_PART.candidates) / plan.candidates)))
}

/** Whether FILTER asks for rows holding its content text and nothing else. */
function containsOnly(filter: SearchFilter): filter is SearchFilter & { content: string } {
  const unset = (value: unknown) => value === undefined || value === null
  return (
    isUsableText(filter.content) &&
    !filter.exactMatch &&
    !isUsableText(filter.excludeText) &&
    !filter.tagId &&
    !(Array.isArray(filter.selectTypes) && filter.selectTypes.length > 0) &&
    [filter.minLength, filter.maxLength, filter.startDate, filter.endDate].every(unset)
  )
}

/** The search running now, its statements tagged so that a newer search can give them up. */
interface RunningSearch {
  key: string
  /** Unset while the database is not open: the search fails on its first statement. */
  conn: Database | undefined
  stillWanted: () => boolean
  givenUp: boolean
}

/** The history database of this window: items, tags, their bindings and the installed plugins. */
export class ClipboardDB {
  private static instance: ClipboardDB | undefined
  private static initialising: Promise<void> | undefined

  private db: Database | undefined
  /** The search index was made (or found); without it every search runs on the rows themselves. */
  private searchIndexMade = false
  /** Every row is in the search index; once true, it stays so. */
  private searchIndexReady = false
  private searchIndexBuilding: Promise<void> | undefined
  /** The steps of the long rows' chunks while they run, and whether they are to look for work again. */
  private chunking: Promise<void> | undefined
  private chunkAgain = false
  /** The search running or last run; it never rejects. */
  private lastSearch: Promise<unknown> = Promise.resolve()
  private runningSearch: RunningSearch | undefined
  /** Tells this document's searches from those of the window's earlier documents. */
  private readonly searchKeyPrefix = `search-${Math.random().toString(36).slice(2)}-`
  private searches = 0

  private constructor() {}

  /** The window's instance, initialised; callers during the initialisation share its outcome. */
  static async getInstance(): Promise<ClipboardDB> {
    if (!ClipboardDB.instance) {
      const instance = new ClipboardDB()
      ClipboardDB.instance = instance
      ClipboardDB.initialising = instance.initialise().finally(() => {
        ClipboardDB.initialising = undefined
      })
    }
    if (ClipboardDB.initialising) await ClipboardDB.initialising
    return ClipboardDB.instance
  }

  private async initialise(): Promise<void> {
    let db: Database
    try {
      db = await Database.load(CONNECTION)
    } catch (err) {
      logError(`[数据库进程] 数据库加载失败:${errorText(err)}`)
      throw err
    }
    this.db = db
    await this.initDatabase()
    logInfo('[数据库进程] 数据库初始化完成')
  }

  /** The connection; an instance whose database did not open fails every operation. */
  private get conn(): Database {
    if (!this.db) throw new Error('数据库未打开')
    return this.db
  }

  async initDatabase(): Promise<void> {
    try {
      await createSchema(this.conn)
    } catch (err) {
      logError(`[数据库进程] 数据库表初始化失败:${errorText(err)}`)
      throw err
    }
    try {
      await createSearchIndex(this.conn)
      this.searchIndexMade = true
      this.searchIndexReady = await searchIndexBuilt(this.conn)
    } catch (err) {
      // Searches still work, on the rows themselves.
      logError(`[数据库进程] 搜索索引创建失败:${errorText(err)}`)
    }
  }

  /**
   * Puts the rows of an older history into the search index, a few hundred at a time, so that no
   * step holds the database for long; searches use the index once it holds every row. Indexes
   * earlier versions made are let go of in steps likewise, built or not; then the long rows'
   * chunks follow (see chunkLongRows).
   */
  buildSearchIndex(): Promise<void> {
    if (!this.searchIndexMade) return Promise.resolve()
    this.searchIndexBuilding ??= (async () => {
      try {
        // An earlier version that ran after this index was built made its own again: it goes in steps too.
        if (this.searchIndexReady) while (await retireOldIndexStep(this.conn));
        else {
          while (!(await buildSearchIndexStep(this.conn)));
          this.searchIndexReady = true
        }
      } catch (err) {
        logError(`[数据库进程] 搜索索引创建失败:${errorText(err)}`)
      } finally {
        this.searchIndexBuilding = undefined
      }
      if (this.searchIndexReady) await this.chunkLongRows()
    })()
    return this.searchIndexBuilding
  }

  /**
   * Indexes the chunks of long rows past their heads, and takes those of rows deleted or rewritten
   * out of the index, a step at a time after the calls that stored or changed them; until a row's
   * chunks are all in, searches test it whole. Never rejects; a call while the steps run has them
   * look again for work when they are done.
   */
  private chunkLongRows(): Promise<void> {
    if (!this.searchIndexReady) return Promise.resolve()
    if (this.chunking) {
      this.chunkAgain = true
      return this.chunking
    }
    this.chunking = (async () => {
      try {
        do {
          this.chunkAgain = false
          while (await chunkLongRowsStep(this.conn));
        } while (this.chunkAgain)
      } catch (err) {
        logError(`[数据库进程] 搜索索引创建失败:${errorText(err)}`)
      } finally {
        this.chunking = undefined
      }
    })()
    return this.chunking
  }

  /** After storing TEXT (a text or a path): its chunks follow when it is longer than a short row. */
  private chunkIfLong(text: string): void {
    if (text.length > HEAD_CHARS) void this.chunkLongRows()
  }

  /**
   * A condition (with its trailing AND) that narrows a lookup of rows holding exactly the text bound
   * as $1 to those whose key is the text's; nothing while the keys do not cover every row. Without it
   * the lookup reads every row's text.
   */
  private async rowsHolding(): Promise<string> {
    if (!(await this.searchIndexUsable())) return ''
    return `id IN (SELECT id FROM ${TEXT_KEYS} WHERE bytes = ${keyBytes('$1')} AND head = ${keyHead('$1')}) AND `
  }

  /** Whether searches may use the index: it holds every row (another window may have built it). */
  private async searchIndexUsable(): Promise<boolean> {
    if (!this.searchIndexMade || this.searchIndexReady) return this.searchIndexReady
    try {
      this.searchIndexReady = await searchIndexBuilt(this.conn)
    } catch {
      return false
    }
    return this.searchIndexReady
  }

  // ---- items

  /** Answers the new row's id; COPYTIME is when it was copied. It goes after every row in copy order. */
  async saveClipboardItem(content: string, type: string, linkTitle: string | null = null, copyTime = Date.now()): Promise<number> {
    try {
      let inserted: { lastInsertId: number }
      if (type === 'file' || type === 'image') {
        // The content is the image's path or the JSON text of the copied paths.
        inserted = await this.conn.execute(
          `INSERT INTO clipboard_items (content, copy_time, type, file_path, copy_order) VALUES (NULL, $1, $2, $3, ${NEXT_COPY_ORDER})`,
          [copyTime, type, content],
        )
      } else {
        inserted = await this.conn.execute(
          'INSERT INTO clipboard_items (content, copy_time, type, file_path, chars, link_title, copy_order) ' +
            `VALUES ($1, $2, $3, NULL, $4, $5, ${NEXT_COPY_ORDER})`,
          [content, copyTime, type, content.length, linkTitle],
        )
      }
      this.chunkIfLong(content)
      await runRetentionPass()
      logInfo('[数据库进程] 剪贴板内容添加成功')
      return inserted.lastInsertId
    } catch (err) {
      logError(`[数据库进程] 剪贴板内容添加失败${errorText(err)}`)
      throw err
    }
  }

  /**
   * Refreshes a row holding exactly CONTENT (any type, its type kept) as a repeat copied at COPYTIME
   * (see refreshItemTime for ONLYIFNEWER), or else stores CONTENT as a new row of TYPE as
   * `saveClipboardItem` does. One call, so a copied text of megabytes crosses the bridge once; the
   * host runs the statements back to back.
   */
  async saveOrRefreshText(
    content: string,
    type: string,
    copyTime = Date.now(),
    onlyIfNewer = false,
  ): Promise<{ id: number; refreshed: boolean }> {
    let touched: [{ id: number; refreshed: number }]
    try {
      // One of the two statements answers the row it touched.
      const holding = await this.rowsHolding()
      touched = await this.conn.select<[{ id: number; refreshed: number }]>(
        `UPDATE clipboard_items SET ${REPEAT_COPY('$2', '$5')} ` +
          `WHERE id = (SELECT id FROM clipboard_items WHERE ${holding}content = $1 LIMIT 1) RETURNING id, 1 AS refreshed; ` +
          'INSERT INTO clipboard_items (content, copy_time, type, file_path, chars, link_title, copy_order) ' +
          `SELECT $1, $2, $3, NULL, $4, NULL, ${NEXT_COPY_ORDER} WHERE changes() = 0 RETURNING id, 0 AS refreshed`,
        [content, copyTime, type, content.length, onlyIfNewer ? 1 : 0],
      )
      if (!touched[0]?.refreshed) {
        this.chunkIfLong(content)
        await runRetentionPass()
        logInfo('[数据库进程] 剪贴板内容添加成功')
      }
    } catch (err) {
      logError(`[数据库进程] 剪贴板内容添加失败${errorText(err)}`)
      throw err
    }
    return { id: touched[0].id, refreshed: touched[0].refreshed === 1 }
  }

  async getContentExist(content: string): Promise<number | undefined> {
    const holding = await this.rowsHolding()
    const rows = await this.conn.select<{ id: number }[]>(`SELECT id FROM clipboard_items WHERE ${holding}content = $1 LIMIT 1`, [content])
    return rows[0]?.id
  }

  async getFileExist(filePath: string, type: string): Promise<number | undefined> {
    const sql = 'SELECT id FROM clipboard_items WHERE type = $1 AND file_path = $2 LIMIT 1'
    const rows = await this.conn.select<{ id: number }[]>(sql, [type, filePath])
    if (rows.length > 0) return rows[0].id
    if (type !== 'file') return undefined
    // A single copied image file may already be stored as an image row under its plain path.
    let paths: unknown
    try {
      paths = JSON.parse(filePath)
    } catch {
      return undefined
    }
    if (!Array.isArray(paths) || paths.length !== 1) return undefined
    const images = await this.conn.select<{ id: number }[]>(sql, ['image', paths[0]])
    return images[0]?.id
  }

  /**
   * A repeat of row ID copied at TIME: the row takes that time, even one before its own (the clock
   * went back), and goes to the top of the copy order. ONLYIFNEWER: the copy may be in the row
   * already (delivered again after it was stored, its answer lost as the program ended), so it
   * changes the row only when its time is after the row's, and otherwise leaves the row where it
   * and later copies put it.
   */
  async refreshItemTime(id: number, time: number, onlyIfNewer = false): Promise<void> {
    await this.conn.execute(`UPDATE clipboard_items SET ${REPEAT_COPY('$1', '$3')} WHERE id = $2`, [time, id, onlyIfNewer ? 1 : 0])
  }

  /**
   * Never throws: a failure is logged and answers an empty page. The page is read first and handed
   * to ONITEMS at once; the total follows (a count over a large history takes longer), or is left
   * undefined when the count fails after the page was handed on. STILLWANTED is asked between the
   * statements: once it answers false (a newer search came) the rest is not run and the page is empty,
   * and the next search gives up the statement it has running, which then answers as given up.
   */
  async searchItems(
    filter: SearchFilter,
    options: RowReadOptions = {},
    stillWanted: () => boolean = () => true,
    onItems?: (items: ClipboardItemRecord[]) => void,
  ): Promise<ItemPage> {
    // One search at a time: one that a newer key made needless while it waited never starts, and
    // one it made needless while it runs is given up where it runs, so typing fast leaves no search
    // for the last key's to wait behind.
    this.giveUpUnwantedSearch()
    const before = this.lastSearch
    const search = before.then(() => (stillWanted() ? this.searchTagged(filter, options, stillWanted, onItems) : { total: 0, items: [] }))
    this.lastSearch = search
    return search
  }

  private giveUpUnwantedSearch(): void {
    const running = this.runningSearch
    if (!running || running.givenUp || running.stillWanted()) return
    running.givenUp = true
    // Its statement answers that it was given up; failing this, it only runs to its end.
    Database.giveUp(running.key).catch((err) => logError(`[数据库进程] 获取剪贴板条目失败:${errorText(err)}`))
  }

  private async searchTagged(
    filter: SearchFilter,
    options: RowReadOptions,
    stillWanted: () => boolean,
    onItems?: (items: ClipboardItemRecord[]) => void,
  ): Promise<ItemPage> {
    const key = this.searchKeyPrefix + ++this.searches
    this.runningSearch = { key, conn: this.db?.givingUpAs(key), stillWanted, givenUp: false }
    try {
      return await this.searchNow(filter, options, stillWanted, onItems)
    } finally {
      this.runningSearch = undefined
    }
  }

  /** The running search's statements, which a newer search may give up. */
  private get searchConn(): Database {
    return this.runningSearch?.conn ?? this.conn
  }

  private async searchNow(
    filter: SearchFilter,
    options: RowReadOptions,
    stillWanted: () => boolean,
    onItems?: (items: ClipboardItemRecord[]) => void,
  ): Promise<ItemPage> {
    const unwanted = { total: 0, items: [] }
    let handedOn: ClipboardItemRecord[] | undefined
    try {
      const plan: SearchPlan = {}
      const candidates = (await this.searchIndexUsable()) ? candidateCountStatement(filter, FEW_MATCHES) : undefined
      let state: HistoryState | undefined
      if (candidates) {
        const [probe] = await this.searchConn.select<CandidateCount[]>(candidates.sql, candidates.values)
        plan.contentQuery = probe.q ?? undefined
        plan.excludeQuery = probe.qx ?? undefined
        plan.fewMatches = probe.n !== null && probe.n <= FEW_MATCHES
        plan.countByIndex = probe.n !== null && probe.n < probe.cap
        plan.pageFromFound =
          !plan.fewMatches && plan.countByIndex && readsFoundRows(probe.n!, (probe.high ?? 0) - (probe.low ?? 0) + 1, pageLimit(filter), probe.sampled)
        plan.totalWithPage = !filter.firstItemId && !filter.lastItemId && (plan.fewMatches || plan.pageFromFound)
        plan.excludeByIndex = probe.nx !== null && probe.nx < probe.cap
        plan.candidates = probe.n ?? undefined
        state = probe
      }
      if (!stillWanted()) return unwanted
      const page = filter.firstItemId
        ? await this.pageNextTo(filter.firstItemId, (first) => earlierPageStatement(filter, first, options, plan))
        : filter.lastItemId
          ? await this.pageNextTo(filter.lastItemId, (last) => pageStatement(filter, last, options, plan))
          : pageStatement(filter, undefined, options, plan)
      // The row the page was to start from is gone: there is nothing to go on from.
      const rows = page ? await this.searchConn.select<PageRow[]>(page.sql, page.values) : []
      const items = rows.map(({ found_total, ...row }) => withTags(row))
      if (!stillWanted()) return unwanted
      onItems?.(items)
      handedOn = items
      // A caller that wanted the rows alone has them: no count is run for it.
      if (!stillWanted()) return unwanted
      // A first page that is not full holds every matching row.
      const limit = pageLimit(filter)
      if (!filter.firstItemId && !filter.lastItemId && (limit < 0 || items.length < limit)) return { total: items.length, items }
      // Or it was counted with the page.
      if (rows[0]?.found_total != null) return { total: rows[0].found_total, items }
      const total = await this.countRows(filter, plan, stillWanted, state)
      return total === undefined ? unwanted : { total, items }
    } catch (err) {
      // A newer search gave it up: nobody waits for its answer.
      if (wasGivenUp(err)) return unwanted
      logError(`[数据库进程] 获取剪贴板条目失败:${errorText(err)}`)
      // Rows already handed on stay the answer: only their count is unknown.
      return handedOn ? { total: undefined, items: handedOn } : { total: 0, items: [] }
    }
  }

  /**
   * The number of rows FILTER matches; undefined once STILLWANTED answers false. A count that tests
   * the texts of many rows goes in parts of ids, each of a few dozen milliseconds, so that a newer
   * search or another window's statement waits for one part at most. Such a count answers for the
   * rows there are when it ends: rows added meanwhile (past the highest id of STATE, the history as
   * the search found it) are counted after the others, and a count during which rows were deleted or
   * rewritten is made again (see COUNT_ROUNDS).
   */
  private async countRows(filter: SearchFilter, plan: SearchPlan, stillWanted: () => boolean, state?: HistoryState): Promise<number | undefined> {
    // One statement, which counts the rows of one moment.
    if (!testsText(filter) || (plan.fewMatches && !isUsableText(filter.excludeText))) {
      const count = countStatement(filter, plan)
      const [{ total }] = await this.searchConn.select<{ total: number }[]>(count.sql, count.values)
      return total
    }
    state ??= await this.stateSince(0)
    let counted = await this.countAt(filter, plan, state, stillWanted)
    for (let round = 0; counted && round < COUNT_ROUNDS; round++) {
      const now = counted.state
      if (now.high === state.high && now.added === state.added && now.altered === state.altered) break
      const onlyAdded = now.altered === state.altered && (now.added === null || now.newer === now.added - (state.added ?? 0))
      if (onlyAdded && state.high !== null && now.high !== null) {
        const added = await this.countParts(filter, { ...plan, longOnly: false }, state.high + 1, now.high, stillWanted)
        counted = added && { total: counted.total + added.total, state: added.state }
      } else counted = await this.countAt(filter, plan, now, stillWanted)
      state = now
    }
    return counted?.total
  }

  /** The history's state now, with how many rows have ids past AFTER. */
  private async stateSince(after: number): Promise<StateSince> {
    const [state] = await this.searchConn.select<StateSince[]>(`SELECT ${stateColumns(this.searchIndexMade, '$1')}`, [after])
    return state
  }

  /**
   * The rows FILTER matches among those of STATE (up to its highest id), with the state when they
   * were counted; where the index tells which short rows hold the text (see exactCounts), those are
   * counted in it and only the long rows are tested, but those it tells of as well.
   */
  private async countAt(filter: SearchFilter, plan: SearchPlan, state: HistoryState, stillWanted: () => boolean): Promise<Counted | undefined> {
    if (state.low === null || state.high === null) return { total: 0, state: await this.stateSince(state.high ?? 0) }
    const exact = plan.contentQuery !== undefined && containsOnly(filter) ? exactCountOf(filter.content) : undefined
    const everyRun = exact ? everyRunQuery(filter.content!) : undefined
    if (exact && everyRun !== undefined) {
      const statement = exactCountStatement(filter.content!, everyRun, exact, state.high)
      const [counts] = await this.searchConn.select<ExactCounts[]>(statement.sql, statement.values)
      if (exact === 'run' || counts.sure === counts.found) {
        // The long rows chunked whole are counted too where the index finds them exactly.
        const longExact = exact === 'run' || counts.long_sure === counts.long_found
        const rest: SearchPlan = { ...plan, longOnly: true, chunkedBelow: longExact ? counts.chunked_below : undefined }
        const long = await this.countParts(filter, rest, state.low, state.high, stillWanted)
        return long && { total: counts.found + (longExact ? counts.long_found : 0) + long.total, state: long.state }
      }
    }
    return this.countParts(filter, plan, state.low, state.high, stillWanted)
  }

  /**
   * The rows FILTER matches with ids from FROM to TO, counted in parts, and the history's state as
   * the last part found it (with the rows past TO); undefined once unwanted.
   */
  private async countParts(filter: SearchFilter, plan: SearchPlan, from: number, to: number, stillWanted: () => boolean): Promise<Counted | undefined> {
    let total = 0
    let size = firstCountPart(plan, to - from + 1)
    for (let start = from; start <= to; ) {
      if (!stillWanted()) return undefined
      const end = Math.min(start + size, to + 1)
      const last = end > to
      const began = performance.now()
      const count = countStatement(filter, { ...plan, range: { from: start, to: end } }, last ? { counted: this.searchIndexMade, after: to } : undefined)
      const [answer] = await this.searchConn.select<(StateSince & { total: number })[]>(count.sql, count.values)
      total += answer.total
      if (last) return { total, state: answer }
      size = nextCountPart(size, performance.now() - began)
      start = end
    }
    return { total, state: await this.stateSince(to) }
  }

  /** Whether row ID passes FILTER's text tests, by the rule the search applies. */
  async rowMatchesText(id: number, filter: SearchFilter): Promise<boolean> {
    const statement = textMatchStatement(id, filter)
    const [row] = await this.conn.select<{ matches: number }[]>(statement.sql, statement.values)
    return Boolean(row?.matches)
  }

  /** The statement of the page next to row ID, or undefined when the row is gone. */
  private async pageNextTo(id: number, statement: (keys: OrderKeys) => Statement): Promise<Statement | undefined> {
    // Only the sort keys: the row's own text may be megabytes.
    const [keys] = await this.searchConn.select<OrderKeys[]>('SELECT id, top_time, copy_order, copy_time, chars FROM clipboard_items WHERE id = $1', [id])
    return keys ? statement(keys) : undefined
  }

  async toggleTopClipboardItem(id: number, isTop: boolean): Promise<boolean> {
    try {
      if (isTop) {
        // The clock's time, unless it went back behind a row put on top before: the row put on top
        // last is listed first whatever the clock did. The order's index makes the max one lookup.
        await this.conn.execute(
          'UPDATE clipboard_items SET is_topped = 1, top_time = max($1, coalesce((SELECT max(top_time) FROM clipboard_items) + 1, $1)) WHERE id = $2',
          [Date.now(), id],
        )
      } else {
        await this.conn.execute('UPDATE clipboard_items SET is_topped = 0, top_time = NULL WHERE id = $1', [id])
      }
      return true
    } catch (err) {
      logError(`[数据库进程] 更新剪贴板项目置顶状态失败:${errorText(err)}`)
      return false
    }
  }

  async updateItemContent(id: number, content: string): Promise<boolean> {
    try {
      await this.conn.execute('UPDATE clipboard_items SET content = $1, chars = $2 WHERE id = $3', [content, content.length, id])
      // The text it had may have been chunked.
      void this.chunkLongRows()
      return true
    } catch (err) {
      logError(`[数据库进程] 更新剪贴板项目内容失败:${errorText(err)}`)
      return false
    }
  }

  /** Writes a link row's page title; false after logging when that fails. */
  async updateLinkTitle(id: number, title: string): Promise<boolean> {
    try {
      await this.conn.execute('UPDATE clipboard_items SET link_title = $1 WHERE id = $2', [title, id])
      return true
    } catch (err) {
      logError(`[数据库进程] 更新链接标题失败:${errorText(err)}`)
      return false
    }
  }

  async updateItemFilePath(id: number, filePath: string): Promise<boolean> {
    try {
      await this.conn.execute('UPDATE clipboard_items SET file_path = $1 WHERE id = $2', [filePath, id])
      void this.chunkLongRows()
      return true
    } catch (err) {
      logError(`[数据库进程] 更新剪贴板项目文件地址失败:${errorText(err)}`)
      return false
    }
  }

  /** Bindings go with the row, and an image row's saved picture once no other row names it. */
  async deleteClipboardItem(id: number): Promise<boolean> {
    try {
      // The id and an image's path alone: the row's text may be many megabytes.
      const found = await this.conn.select<{ image: string | null }[]>(
        "SELECT CASE WHEN type = 'image' THEN file_path END AS image FROM clipboard_items WHERE id = $1",
        [id],
      )
      if (found.length) {
        await this.conn.execute('DELETE FROM clipboard_items WHERE id = $1', [id])
        void this.chunkLongRows()
        await this.deleteUnnamedImages(found[0].image === null ? [] : [found[0].image])
      }
      return true
    } catch (err) {
      logError(`[数据库进程] 删除剪贴板项目失败:${errorText(err)}`)
      return false
    }
  }

  async clearAllItems(): Promise<void> {
    try {
      logInfo('[数据库进程] 正在清空数据库记录...')
      const images = await this.imagePaths()
      await this.conn.execute(this.searchIndexMade ? DELETE_ALL_ROWS : 'DELETE FROM clipboard_items')
      logInfo('[数据库进程] 剪贴板内容清理完成')
      // The cleared list shows at once; its pictures and the file's free pages go after it.
      void this.tidyAfterClearing(images)
    } catch (err) {
      logError(`[数据库进程] 清空剪贴板时发生错误:${errorText(err)}`)
      throw err
    }
  }

  private async imagePaths(): Promise<string[]> {
    const rows = await this.conn.select<{ file_path: string }[]>(
      "SELECT DISTINCT file_path FROM clipboard_items WHERE type = 'image' AND file_path IS NOT NULL",
    )
    return rows.map((row) => row.file_path)
  }

  /** Never rejects: the rows are gone whatever becomes of their pictures or the file's size. */
  private async tidyAfterClearing(images: string[]): Promise<void> {
    await this.deleteUnnamedImages(images)
    try {
      await this.conn.execute('VACUUM')
    } catch (err) {
      logError(`[数据库进程] 数据库空间回收失败:${errorText(err)}`)
    }
  }

  /**
   * Deletes the saved pictures among PATHS that no row names any more, by retention's rule (see
   * deleteSavedImages). Never rejects.
   */
  private async deleteUnnamedImages(paths: string[]): Promise<void> {
    if (paths.length === 0) return
    try {
      const named = await this.conn.select<{ file_path: string }[]>(
        'SELECT DISTINCT file_path FROM clipboard_items WHERE file_path IN (SELECT value FROM json_each($1))',
        [JSON.stringify(paths)],
      )
      const stillNamed = new Set(named.map((row) => row.file_path))
      await deleteSavedImages(paths.filter((path) => !stillNamed.has(path)))
    } catch (err) {
      logError(`[数据库进程] 删除图片文件失败:${errorText(err)}`)
    }
  }

  async getItem(id: number, options: RowReadOptions = {}): Promise<ClipboardItemRecord | undefined> {
    const rows = await this.conn.select<ClipboardItemRecord[]>(
      `SELECT ${itemColumns('ci', options)}, ${tagAggregateSql('ci.id')} AS tags_json FROM clipboard_items ci WHERE ci.id = $1`,
      [id],
    )
    return rows.length ? withTags(rows[0]) : undefined
  }

  async getItems(type: string): Promise<ClipboardItemRecord[]> {
    return this.conn.select<ClipboardItemRecord[]>('SELECT * FROM clipboard_items WHERE type = $1', [type])
  }

  /** The newest copy: the last in copy order. */
  async getLatestItem(): Promise<ClipboardItemRecord[]> {
    return this.conn.select<ClipboardItemRecord[]>('SELECT * FROM clipboard_items ORDER BY copy_order DESC, copy_time DESC, id DESC LIMIT 1')
  }

  async getItemCount(type: string): Promise<{ count: number }[]> {
    return this.conn.select<{ count: number }[]>('SELECT COUNT(*) AS count FROM clipboard_items WHERE type = $1', [type])
  }

  // ---- tags and bindings

  async addTag(name: string, color: string): Promise<void> {
    await this.conn.execute('INSERT INTO tags (name, color, created_at) VALUES ($1, $2, $3)', [name, color, Date.now()])
  }

  async deleteTag(id: number): Promise<void> {
    await this.conn.execute('DELETE FROM tags WHERE id = $1', [id])
  }

  async updateTag(id: number, name: string, color: string): Promise<void> {
    await this.conn.execute('UPDATE tags SET name = $1, color = $2 WHERE id = $3', [name, color, id])
  }

  async clearAllTags(): Promise<void> {
    try {
      logInfo('[数据库进程] 正在清空数据库记录...')
      await this.conn.execute('DELETE FROM tags')
    } catch (err) {
      logError(`[数据库进程] 清空标签时发生错误:${errorText(err)}`)
      throw err
    }
  }

  async getAllTags(): Promise<TagRecord[]> {
    return this.conn.select<TagRecord[]>(
      'SELECT t.*, COUNT(it.item_id) AS stats FROM tags t LEFT JOIN item_tags it ON it.tag_id = t.id ' +
        'GROUP BY t.id ORDER BY t.created_at ASC, t.id ASC',
    )
  }

  async bindItemToTag(itemId: number, tagId: number): Promise<void> {
    const tags = await this.conn.select<unknown[]>('SELECT id FROM tags WHERE id = $1', [tagId])
    if (tags.length === 0) throw new Error('标签不存在')
    const bound = await this.conn.select<unknown[]>('SELECT 1 FROM item_tags WHERE item_id = $1 AND tag_id = $2', [itemId, tagId])
    if (bound.length > 0) {
      logInfo('[数据库进程] 标签已绑定')
      return
    }
    await this.conn.execute('INSERT OR IGNORE INTO item_tags (item_id, tag_id) VALUES ($1, $2)', [itemId, tagId])
  }

  async deleteClipboardItemTag(itemId: number, tagId: number): Promise<boolean> {
    try {
      await this.conn.execute('DELETE FROM item_tags WHERE item_id = $1 AND tag_id = $2', [itemId, tagId])
      return true
    } catch (err) {
      logError(`[数据库进程] 删除剪贴板项目标签失败:${errorText(err)}`)
      return false
    }
  }

  async getLatestTag(): Promise<TagRecord[]> {
    return this.conn.select<TagRecord[]>('SELECT * FROM tags ORDER BY created_at DESC LIMIT 1')
  }

  // ---- retention

  /**
   * Deletes rows last copied more than DAYS calendar days ago: at most ATMOST of them, the oldest,
   * so that a large cut never holds the database; answers how many went and whether more are due.
   */
  async clearClipboardItems(days?: number, atMost = RETENTION_STEP_ROWS): Promise<RetentionStep> {
    if (!(Number(days) > 0)) return NOTHING_REMOVED
    const cutoff = expiryCutoff(Number(days), new Date())
    const copiedBeforeCutoff = { where: 'ci.copy_time < $1', order: 'ci.copy_time, ci.id', values: [cutoff] }
    return this.deleteOldest(copiedBeforeCutoff, atMost, () => logInfo('[数据库进程] 清理过期剪贴板条目'))
  }

  /**
   * Deletes rows beyond the newest MAX copies, by the order they were made in (older rows sharing
   * the last one's copy time stay): at most ATMOST of them, the oldest; answers how many went and
   * whether more are due.
   */
  async clearHistoryItems(max?: number, atMost = RETENTION_STEP_ROWS): Promise<RetentionStep> {
    if (!(Number(max) > 0)) return NOTHING_REMOVED
    const pivot = await this.conn.select<{ copy_order: number; copy_time: number }[]>(
      'SELECT copy_order, copy_time FROM clipboard_items ORDER BY copy_order DESC, copy_time DESC LIMIT 1 OFFSET $1',
      [Number(max) - 1],
    )
    if (pivot.length === 0) return NOTHING_REMOVED
    const copiedBeforePivot = {
      where: '(ci.copy_order, ci.copy_time) < ($1, $2)',
      order: 'ci.copy_order, ci.copy_time, ci.id',
      values: [pivot[0].copy_order, pivot[0].copy_time],
    }
    return this.deleteOldest(copiedBeforePivot, atMost)
  }

  /**
   * Deletes at most ATMOST of the rows that RULE picks, oldest first (its values bound from $1), and
   * tells what shows rows which ones went; then their saved pictures that no kept row names, as
   * deleting a card does.
   */
  private async deleteOldest(rule: RetentionRule, atMost: number, onSome?: () => void): Promise<RetentionStep> {
    const due = await this.conn.select<{ id: number; size: number }[]>(
      `SELECT ci.id, ${ROW_SIZE('ci')} AS size FROM clipboard_items ci WHERE ${rule.where} ORDER BY ${rule.order} LIMIT $${rule.values.length + 1}`,
      [...rule.values, atMost + 1],
    )
    if (due.length === 0) return NOTHING_REMOVED
    onSome?.()
    // Taking a row out of the search index costs about its head: large rows go a few at a time.
    const step = due.slice(0, rowsWithin(due.slice(0, atMost)))
    const gone = await this.conn.select<{ id: number; image: string | null }[]>(
      "DELETE FROM clipboard_items WHERE id IN (SELECT value FROM json_each($1)) RETURNING id, CASE WHEN type = 'image' THEN file_path END AS image",
      [JSON.stringify(step.map((row) => row.id))],
    )
    announceRowsRemoved(gone.map((row) => row.id))
    void this.chunkLongRows()
    await this.deleteUnnamedImages(gone.flatMap((row) => (row.image === null ? [] : [row.image])))
    return { removed: gone.length, more: due.length > step.length }
  }

  // ---- plugins

  /** `enable` takes its default 1; `install_time` is the record's (NULL when it has none). */
  async addPlugin(record: PluginFields): Promise<void> {
    await this.conn.execute(
      'INSERT INTO plugins (plugin_id, plugin_name, version, use_location, platform, url, description, install_time) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
      [
        record.plugin_id ?? null,
        record.plugin_name ?? null,
        record.version ?? null,
        record.use_location ?? null,
        record.platform ?? null,
        record.url ?? null,
        record.description ?? null,
        record.install_time ?? null,
      ],
    )
  }

  async updatePlugin(record: PluginFields & { id: number }): Promise<void> {
    await this.conn.execute(
      'UPDATE plugins SET plugin_name = $1, version = $2, use_location = $3, platform = $4, url = $5, description = $6, install_time = $7 WHERE id = $8',
      [
        record.plugin_name ?? null,
        record.version ?? null,
        record.use_location ?? null,
        record.platform ?? null,
        record.url ?? null,
        record.description ?? null,
        Date.now(),
        record.id,
      ],
    )
  }

  async searchPlugins(name?: string | null, location?: string | null, enable?: unknown): Promise<PluginRecord[]> {
    const conditions: string[] = []
    const values: unknown[] = []
    const param = (value: unknown): string => `$${values.push(value)}`
    if (typeof name === 'string' && name.trim() !== '') conditions.push(containsTest(name, param)('plugin_name'))
    if (typeof location === 'string' && location.trim() !== '') conditions.push(containsTest(location, param)('use_location'))
    if (enable !== undefined) conditions.push(`enable = ${param(enable ? 1 : 0)}`)
    const where = conditions.length ? ` WHERE ${conditions.join(' AND ')}` : ''
    return this.conn.select<PluginRecord[]>(`SELECT * FROM plugins${where}`, values)
  }

  /** Newest install first; rows never updated (no `install_time`) last. */
  async getAllPlugins(): Promise<PluginRecord[]> {
    return this.conn.select<PluginRecord[]>('SELECT * FROM plugins ORDER BY install_time DESC')
  }

  async togglePluginEnable(id: number, enable: unknown): Promise<void> {
    await this.conn.execute('UPDATE plugins SET enable = $1 WHERE id = $2', [enable ? 1 : 0, id])
  }

  async removePlugin(id: number): Promise<void> {
    await this.conn.execute('DELETE FROM plugins WHERE id = $1', [id])
  }
}

/** The retention pass after an insert; its failures are its own and never fail the insert. */
async function runRetentionPass(): Promise<void> {
  let retention: DataClear
  try {
    retention = await DataClear.getInstance()
  } catch (err) {
    logError(`数据清理异常:${errorText(err)}`)
    return
  }
  await retention.dataClear()
}
