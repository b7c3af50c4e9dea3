import { error, info } from '@/host/log'

// A log line must never fail or delay the operation it describes, so these neither throw nor wait.

export function logInfo(message: string): void {
  try {
    void Promise.resolve(info(message)).catch(() => undefined)
  } catch {
    // the log itself is unavailable; nothing better to do
  }
}

export function logError(message: string): void {
  try {
    void Promise.resolve(error(message)).catch(() => undefined)
  } catch {
    // the log itself is unavailable; nothing better to do
  }
}
