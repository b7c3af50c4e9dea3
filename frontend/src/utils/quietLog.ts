import { error, info, type LogOptions } from '@/host/log'

// A log line must never fail or delay the operation it describes, so these neither throw nor wait.

// Each function below calls the level function itself, so the line names the module and line that
// called it rather than this file.
const THROUGH_THIS_WRAPPER: LogOptions = { wrapperCalls: 1 }

export function logInfo(message: string): void {
  try {
    void Promise.resolve(info(message, THROUGH_THIS_WRAPPER)).catch(() => undefined)
  } catch {
    // the log itself is unavailable; nothing better to do
  }
}

export function logError(message: string): void {
  try {
    void Promise.resolve(error(message, THROUGH_THIS_WRAPPER)).catch(() => undefined)
  } catch {
    // the log itself is unavailable; nothing better to do
  }
}
