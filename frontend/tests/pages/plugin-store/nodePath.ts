// Stands in for '@/host/path' with Node's POSIX paths (vi.mock('@/host/path', () => import('./nodePath'))).
import * as path from 'node:path'

export const join = async (...parts: string[]): Promise<string> => path.join(...parts)
export const isAbsolute = async (p: string): Promise<boolean> => path.isAbsolute(p)
