import { getVersion } from '@/host/app'
import { load } from '@/host/store'
import { formatNow } from '@/utils/formatNow'
import { logInfo } from '@/utils/quietLog'
import { initSettings } from '../settings/Settings'
import { initShortcutKeys } from './shortcutStore'

// run.json: the version of the list window's last start, so a first start or an update can write
// the defaults of new settings. Only the list window reads or writes it.

export const RUN_FILE = 'run.json'

/** True on a first start or a new version. run.json is up to date when it answers. */
export async function checkRunVersion(): Promise<boolean> {
  const version = await getVersion()
  const store = await load(RUN_FILE)
  const stored = await store.get<string>('version')
  if (!stored) {
    logInfo(`程序第一次安装启动，当前版本号：${version}`)
    await store.set('version', version)
    await store.set('latest_run_time', formatNow())
    await store.save()
    return true
  }
  if (stored === version) {
    await store.set('latest_run_time', formatNow())
    await store.save()
    return false
  }
  logInfo(`程序更新，当前版本号：${version}，上次版本号：${stored}`)
  await store.set('version', version)
  await store.set('latest_run_time', formatNow())
  await store.save()
  return true
}

/** Writes the missing settings and shortcuts with their defaults. */
export async function initUserConfig(): Promise<void> {
  await initSettings()
  await initShortcutKeys()
  logInfo('初始化用户设置完成')
}
