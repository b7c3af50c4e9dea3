// The history the search bench runs on: a year of copies at a few an hour, with the list's mix of
// kinds, tags and rows on top, and, where asked, long rows (texts past what the search index holds
// of a row's head) among them.
import { seededRandom } from '../tests/support/seededRandom'
import type { SqliteDatabase } from '../tests/support/sqliteTransport'

export const RARE = 'zanzibar'
export const COMMON = 'error'
/** A phrase of about 30 characters that a few ordinary rows and a few long rows hold. */
export const RARE_PHRASE = 'quokka migration ledger audit'
/** Common words, in an order that a few rows hold and no other does. */
export const RARE_AS_A_WHOLE = 'budget café release meeting draft'

const random = seededRandom(1)
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]

export const WORDS = [
  'the', 'meeting', 'error', 'build', 'release', 'invoice', 'address', 'password', 'reset', 'deploy',
  'function', 'return', 'value', 'config', 'server', 'client', 'report', 'draft', 'budget', 'note',
  'déjà', 'café', '会议', '剪贴板', 'übersicht', 'naïve', 'TODO', 'FIXME', '50%', 'user_id',
]
export const words = (count: number) => Array.from({ length: count }, () => pick(WORDS)).join(' ')
const CODE = [
  'const value = await fetch(url)\nif (!value.ok) throw new Error(value.statusText)',
  'SELECT id, name FROM users WHERE created_at > NOW() - INTERVAL 1 DAY;',
  'for (let i = 0; i < items.length; i++) {\n  total += items[i].price\n}',
  'def handler(event, context):\n    return {"statusCode": 200}',
  // Indented code, rules of dashes and equals signs: what repetitive searches and copies meet.
  `class Report:\n${' '.repeat(8)}def total(self):\n${' '.repeat(16)}return sum(self.lines)\n# ${'-'.repeat(40)}`,
  `${'='.repeat(20)} summary ${'='.repeat(20)}\nif (a == b && c != d) { x = y }`,
  `${' '.repeat(32)}<div class="row">\n${' '.repeat(36)}<!-- ${'-'.repeat(24)} -->\n${' '.repeat(32)}</div>`,
]

/** A text of 8,500 to 24,000 characters of words, as a pasted log or document: past the index's head. */
function longText(): string {
  return words(Math.ceil((8_500 + random() * 15_500) / 7)).slice(0, 24_000)
}

/**
 * Rows FROM to TO of a history of LARGEST rows, where every LONGEVERY-th row (none when 0) is a long
 * text. One ordinary row in 1,000 holds RARE; one row in 20,000 holds RARE_PHRASE and one in 20,000
 * RARE_AS_A_WHOLE, long rows past their heads.
 */
export function fill(db: SqliteDatabase, from: number, to: number, largest: number, longEvery = 0): void {
  if (from === 0) {
    for (let i = 0; i < 12; i++) db.prepare('INSERT INTO tags (name, color, created_at) VALUES (?, ?, ?)').run(`tag ${i}`, '#3366ff', i)
  }
  const tagIds = (db.prepare('SELECT id FROM tags').all() as { id: number }[]).map((tag) => tag.id)
  const insert = db.prepare(
    'INSERT INTO clipboard_items (content, link_title, chars, copy_time, is_topped, top_time, type, file_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
  )
  const bind = db.prepare('INSERT OR IGNORE INTO item_tags (item_id, tag_id) VALUES (?, ?)')
  const start = Date.UTC(2024, 0, 1)
  const year = 365 * 24 * 3_600_000
  db.transaction(() => {
    for (let i = from; i < to; i++) {
      const copyTime = Math.floor(start + (i / largest) * year + random() * 60_000)
      const topTime = random() < 0.0003 ? copyTime + 1000 : null
      const kind = random()
      const planted = i % 20_000 === 7_001 ? RARE_PHRASE : i % 20_000 === 13_003 ? RARE_AS_A_WHOLE : undefined
      let row: [string | null, string | null, number | null, string, string | null]
      if (longEvery > 0 && i % longEvery === longEvery - 1) {
        const text = planted ? `${longText()} ${planted} ${words(20)}` : longText()
        row = [text, null, text.length, 'text', null]
      } else if (planted) {
        const text = `${words(5)} ${planted} ${words(5)}`
        row = [text, null, text.length, 'text', null]
      } else if (kind < 0.55) {
        const text = words(1 + Math.floor(random() ** 3 * 300)) + (random() < 0.001 ? ` ${RARE}` : '')
        row = [text, null, text.length, 'text', null]
      } else if (kind < 0.7) {
        const code = `${pick(CODE)}\n// ${words(3)}`
        row = [code, null, code.length, 'code', null]
      } else if (kind < 0.82) {
        const url = `https://example.org/${pick(WORDS)}/${i}?q=${pick(WORDS)}`
        row = [url, random() < 0.7 ? words(5) : null, url.length, 'link', null]
      } else if (kind < 0.94) {
        const paths = Array.from({ length: 1 + Math.floor(random() * 3) }, () => `/home/user/Documents/${pick(WORDS)}-${i}.pdf`)
        row = [null, null, null, 'file', JSON.stringify(paths)]
      } else {
        row = [null, null, null, 'image', `/home/user/.local/state/com.marn.Vellumine/images/Vellumine_${i}.jpg`]
      }
      const id = Number(insert.run(row[0], row[1], row[2], copyTime, topTime === null ? 0 : 1, topTime, row[3], row[4]).lastInsertRowid)
      if (random() < 0.15) {
        for (let n = 1 + Math.floor(random() * 3); n > 0; n--) bind.run(id, pick(tagIds))
      }
    }
  })()
}

/** A pasted text of 20,000 characters of the history's words. */
export const PASTED = Array.from({ length: 4_000 }, (_, i) => WORDS[(i * 7) % WORDS.length]).join(' ').slice(0, 20_000)
