import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { execFileSync } from 'node:child_process'
import { startDesktop } from './support/desktop.js'
import { invokeIn, waitFor } from './support/program.js'
import { copyToClipboard } from './support/xclip.js'
const desktop = await startDesktop({ settings: { autoHideWindow: false } })
try {
  const list = desktop.list
  await list.waitForSelector('.list-view', { timeout: 30000 })
  await invokeIn(list, 'plugin:window|show', { label: 'list' })
  const folder = join(desktop.session.folders.home, 'wide'); mkdirSync(join(folder, 'src'), { recursive: true })
  const names = []
  for (let i = 0; i < 40000; i++) names.push(`d${String(i).padStart(5, '0')}/`)
  writeFileSync(join(folder, 'names.txt'), names.join('\n'))
  // tar of folder entries only, from a list of names that need not exist: use --no-recursion with real dirs
  for (let i = 0; i < 40000; i++) mkdirSync(join(folder, 'src', names[i]))
  execFileSync('tar', ['-C', join(folder, 'src'), '-czf', join(folder, 'wide.tar.gz'), '.'])
  const path = join(folder, 'wide.tar.gz')
  await copyToClipboard(desktop.session, `file://${encodeURI(path)}\r\n`, 'text/uri-list')
  await list.waitForSelector(`.tile-slot[data-path="${path}"]`, { timeout: 20000 })
  await list.click(`.tile-slot[data-path="${path}"]`, { button: 'right' })
  await list.waitForSelector('.context-menu .menu-entry[data-action="filePreview"]', { visible: true })
  await list.click('.context-menu .menu-entry[data-action="filePreview"]')
  const preview = await desktop.program.page('/preview', 30000)
  await preview.waitForFunction(() => !!document.querySelector('.package-preview .n-tree-node .count-label'), { timeout: 60000 })
  const t0 = Date.now()
  await preview.click('.package-preview .n-tree-node')
  await preview.waitForFunction(() => document.querySelectorAll('.package-preview .n-tree-node').length > 5, { timeout: 120000 })
  console.log('expand ms', Date.now() - t0)
  const t1 = Date.now(); await preview.evaluate(() => 1); console.log('next eval ms', Date.now() - t1)
  await new Promise((r) => setTimeout(r, 1500))
  await preview.screenshot({ path: '/tmp/probe/wide.png' })
  console.log('nodes', await preview.$$eval('.n-tree-node', (n) => n.length))
} finally { await desktop.stop() }
