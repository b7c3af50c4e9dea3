// Stands in for '@/host/log' (vi.mock('@/host/log', () => import('../support/logSpy'))). The lines
// live on globalThis so every fresh copy of the module, after vi.resetModules, writes to one list.

export interface LoggedLine {
  level: 'info' | 'error'
  message: string
}

const store = globalThis as { __loggedLines?: LoggedLine[] }
export const logged: LoggedLine[] = (store.__loggedLines ??= [])

export async function info(message: string): Promise<void> {
  logged.push({ level: 'info', message })
}

export async function error(message: string): Promise<void> {
  logged.push({ level: 'error', message })
}

export function messages(level?: LoggedLine['level']): string[] {
  return logged.filter((line) => !level || line.level === level).map((line) => line.message)
}

export function clearLog(): void {
  logged.length = 0
}
