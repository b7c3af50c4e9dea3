import { slowestCall } from './slowestCall.js'

// A window that reads the history over and over (its newest row, as any window's first statement
// would), keeping its slowest answer: how long a window's statement waits while another window's
// statement runs.
export const slowestStatement = (page) =>
  slowestCall(page, 0, ['plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT id, copy_time FROM clipboard_items ORDER BY id DESC LIMIT 1', values: [] }])
