import { slowestCall } from './slowestCall.js'

// A window that runs a small statement on the history over and over, keeping its slowest answer:
// every window's statements share one connection, so this is how long any of them waits while
// another window's statement holds it.
export const slowestStatement = (page) =>
  slowestCall(page, 0, ['plugin:sql|select', { db: 'sqlite:clipboard.db', query: 'SELECT 1 AS n', values: [] }])
