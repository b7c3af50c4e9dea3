import { invoke } from './core'

// The pages' lines go into the program's one log, with the location of the code that wrote them.

export enum LogLevel {
  Trace = 1,
  Debug = 2,
  Info = 3,
  Warn = 4,
  Error = 5,
}

const V8_NAMED_FRAME = /^at\s+(.+?)\s+\((.+):(\d+):(\d+)\)$/
const V8_ANONYMOUS_FRAME = /^at\s+(.+):(\d+):(\d+)$/

export interface LogOptions {
  /**
   * How many calls of a logging wrapper stand between the code to name and the level function: a
   * wrapper that calls the level function straight from its own body passes 1, so the line names
   * the wrapper's caller instead of the wrapper.
   */
  wrapperCalls?: number
}

/**
 * The location ("NAME@FILE:LINE:COLUMN") of the code that called a level function, from a stack
 * taken two calls below it (in `write`), past WRAPPERCALLS calls of a logging wrapper. Nothing when
 * the stack has no such frame.
 */
export function callerLocation(stack: string | undefined, wrapperCalls = 0): string | undefined {
  if (!stack) return undefined
  if (stack.startsWith('Error')) {
    // "Error", then write, the level function, the wrapper's calls, and the caller.
    const frame = stack.split('\n')[3 + wrapperCalls]?.trim()
    if (!frame) return undefined
    const named = V8_NAMED_FRAME.exec(frame)
    if (named) return `${named[1]}@${named[2]}:${named[3]}:${named[4]}`
    const anonymous = V8_ANONYMOUS_FRAME.exec(frame)
    if (anonymous) return `<anonymous>@${anonymous[1]}:${anonymous[2]}:${anonymous[3]}`
    return undefined
  }
  // NAME@FILE:LINE:COLUMN lines: write, the level function, the wrapper's calls, then the caller.
  const frames = stack
    .split('\n')
    .map((line) => line.split('@'))
    .filter(([name, location]) => name.length > 0 && location !== '[native code]')
  return frames[2 + wrapperCalls]?.filter((part) => part.length > 0).join('@')
}

// Must be called straight from a level function so that the caller sits at a fixed depth.
async function write(level: LogLevel, message: string, options: LogOptions): Promise<void> {
  const location = callerLocation(new Error().stack, options.wrapperCalls)
  const args: Record<string, unknown> = { level, message }
  if (location !== undefined) args.location = location
  try {
    await invoke('plugin:log|log', args)
  } catch {
    // A line that cannot be logged has nowhere else to go.
  }
}

export function trace(message: string, options: LogOptions = {}): Promise<void> {
  return write(LogLevel.Trace, message, options)
}

export function debug(message: string, options: LogOptions = {}): Promise<void> {
  return write(LogLevel.Debug, message, options)
}

export function info(message: string, options: LogOptions = {}): Promise<void> {
  return write(LogLevel.Info, message, options)
}

export function warn(message: string, options: LogOptions = {}): Promise<void> {
  return write(LogLevel.Warn, message, options)
}

export function error(message: string, options: LogOptions = {}): Promise<void> {
  return write(LogLevel.Error, message, options)
}
