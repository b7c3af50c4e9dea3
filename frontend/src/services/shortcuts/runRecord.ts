import { getVersion } from '@/host/app'
import { load } from '@/host/store'
import { formatNow } from '@/utils/formatNow'
import { logInfo } from '@/utils/quietLog'
import { initSettings } from '../settings/Settings'
import { initShortcutKeys } from './shortcutStore'

// run.json: the version of the list window's last start, so a first start or an update can write
// the defaults of new settings. Only the list window reads or writes it.

export const RUN_FILE = 'run.json'

/**
 * True on a first start or a new version, with the start's time recorded. The version itself is
 * recorded by recordRunVersion once the defaults are written, so a start whose defaults could not
 * be written is a first start again the next time.
 */
export async function checkRunVersion(): Promise<boolean> {
  const version = await getVersion()
  const store = await load(RUN_FILE)
  const stored = await store.get<string>('version')
  await store.set('latest_run_time', formatNow())
  await store.save()
  if (stored === version) return false
  if (!stored) logInfo(`程序第一次安装启动，当前版本号：${version}`)
  else logInfo(`程序更新，当前版本号：${version}，上次版本号：${stored}`)
  return true
}

/** Records the running version: the first start's defaults are written. */
export async function recordRunVersion(): Promise<void> {
  const store = await load(RUN_FILE)
  await store.set('version', await getVersion())
  await store.save()
}

/**
 * Writes the missing settings and shortcuts with their defaults. The shortcuts need nothing of
 * settings.json, so they are written also when the settings cannot be; rejects with the first
 * failure once both were tried.
 */
export async function initUserConfig(): Promise<void> {
  const failures: unknown[] = []
  for (const step of [initSettings, initShortcutKeys]) await step().catch((err: unknown) => void failures.push(err))
  if (failures.length > 0) throw failures[0]
  logInfo('初始化用户设置完成')
}
