// Stands in for '@/host/path' (vi.mock('@/host/path', () => import('../support/fakeFolders'))).
export const DATA_DIR = '/home/u/.local/share/com.marn.Vellumine'
export const LOCAL_DATA_DIR = '/home/u/.local/state/com.marn.Vellumine'

export async function appDataDir(): Promise<string> {
  return DATA_DIR
}

export async function appLocalDataDir(): Promise<string> {
  return LOCAL_DATA_DIR
}

export function sep(): string {
  return '/'
}
