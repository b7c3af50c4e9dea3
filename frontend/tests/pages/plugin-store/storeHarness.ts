// The plugin store's operations over a fake bridge: real SQLite for the rows, a real temporary
// plugin folder, and stand-ins for the host's package commands. A test package is JSON text,
// {"files": {name: text}}, so a test can say what a package holds; anything else is "no zip".
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { beforeAll, vi } from 'vitest'
import { watch } from 'vue'
import { files, resetDataFolder, serveStores } from '../../support/fakeDataFolder'
import { clearLog } from '../../support/logSpy'
import { freshHistory } from '../../support/historyHarness'

// The first import compiles the store's state with its services, once per test file, outside any
// one test's time; the fresh copies each test loads reuse that work.
beforeAll(() => import('@/pages/plugin-store/state'))

/**
 * The downloads the fake HTTP client answers, by address. A test file mocks '@/host/http' with
 * `fakeFetch` (vi.mock('@/host/http', () => import('./fakeFetch'))).
 */
export { downloads } from './fakeFetch'

/** A package's bytes as the fake package commands read them. */
export function packageText(files: Record<string, string>): string {
  return JSON.stringify({ files })
}

export const manifestText = (manifest: Record<string, unknown>): string => JSON.stringify(manifest)

/** Labels with every placeholder twice, so a test sees that only the first is filled. */
export const LABELS: Record<string, unknown> = {
  installSuccessHint: 'installed ${pluginName} (${pluginName})',
  installFailedHint: 'install failed',
  installNotUrlHint: 'no url',
  uninstallSuccessHint: 'uninstalled',
  uninstallFailedHint: 'uninstall failed',
  notInstallHint: 'not installed',
  updateSuccessHint: 'updated ${pluginName} (${pluginName})',
  updateFailedHint: 'update failed',
  updateUnInstallFailedHint: 'update: old version stays',
  notPluginHint: 'not in the store',
  notSelectPluginHint: 'select one',
  localInstallNoManifestHint: 'no manifest',
  localInstallInvalidManifestHint: 'invalid manifest',
  localInstallSameVersionHint: 'same ${pluginName} ${version} ${version}',
  localInstallOldVersionHint: 'older ${pluginName} ${newVersion} < ${currentVersion}',
  localInstallUpdateTitle: 'update?',
  localInstallUpdateContent: '${pluginName} ${oldVersion} -> ${newVersion}',
  localInstallUpdateConfirmBtn: 'yes',
  localInstallUpdateCancelBtn: 'no',
  localInstallUninstallFailedHint: 'old version stays',
  localInstallSuccessHint: 'installed local ${pluginName}',
  localInstallFailedHint: 'local install failed',
}

function readPackage(text: string): Record<string, string> {
  let parsed: unknown
  try {
    parsed = JSON.parse(text)
  } catch {
    throw 'The package cannot be read: Unrecognized archive format'
  }
  const entries = (parsed as { files?: unknown })?.files
  if (typeof entries !== 'object' || entries === null) throw 'The package cannot be read: Unrecognized archive format'
  return entries as Record<string, string>
}

/** The host's swap: a whole package replaces the folder, a refused one leaves it as it was. */
function installPackage(root: string, pluginId: string, text: string): null {
  const entries = readPackage(text)
  const manifest = entries['manifest.json']
  if (manifest === undefined) throw 'The package has no manifest.json at its root'
  try {
    JSON.parse(manifest)
  } catch {
    throw 'manifest.json at the package root is not JSON'
  }
  const staging = join(root, ':staging', pluginId)
  rmSync(staging, { recursive: true, force: true })
  for (const [name, data] of Object.entries(entries)) {
    mkdirSync(dirname(join(staging, name)), { recursive: true })
    writeFileSync(join(staging, name), data)
  }
  rmSync(join(root, pluginId), { recursive: true, force: true })
  renameSync(staging, join(root, pluginId))
  rmSync(join(root, ':staging'), { recursive: true, force: true })
  return null
}

function packageManifest(text: string) {
  const entries = readPackage(text)
  const name = Object.keys(entries).find((entry) => entry.endsWith('manifest.json') || entry.includes('/manifest.json'))
  if (name === undefined) return null
  return name.endsWith('/') ? { name, isDirectory: true } : { name, isDirectory: false, text: entries[name] }
}

export interface StoreOptions {
  pluginPath?: unknown
  /** The path the file dialog answers; null for a cancelled dialog. */
  chosen?: string | null
}

/** A fresh plugin store (fresh modules) over a fresh database and an empty plugin folder. */
export async function freshStore(options: StoreOptions = {}) {
  clearLog()
  const { db, transport, history } = await freshHistory()
  const root = mkdtempSync(join(tmpdir(), 'vellumine-store-'))
  resetDataFolder()
  files.set('settings.json', JSON.stringify({ pluginPath: 'pluginPath' in options ? options.pluginPath : root }))
  serveStores(transport)
  const harness = {
    db,
    history,
    transport,
    root,
    chosen: options.chosen ?? null,
    dialogAnswers: [] as { title: string; content: string; buttons: string[] }[],
    confirm: true,
    messages: [] as [string, string][],
    marks: [] as (string | undefined)[],
  }
  transport
    .on('install_plugin_package', ({ pluginId, path, data }) =>
      installPackage(root, String(pluginId), path ? readFileSync(String(path), 'utf8') : Buffer.from(String(data), 'base64').toString()),
    )
    .on('read_plugin_package', ({ path }) => packageManifest(readFileSync(String(path), 'utf8')))
    .on('plugin:dialog|open', () => harness.chosen)
    .on('load_plugin_locales', () => null)
    .on('get_page_locale', ({ page }) => (page === 'plugins' ? '{"sample":{"settingsTitle":"Sample settings"}}' : '{}'))

  // Every broadcast joins the commands, so a test reads one timeline.
  const send = transport.emit.bind(transport)
  transport.emit = async (event, payload) => {
    transport.calls.push({ cmd: `emit ${event}`, args: payload as Record<string, unknown> })
    return send(event, payload)
  }

  const state = await import('@/pages/plugin-store/state')
  const locale = await import('@/services/locale')
  locale.currentLanguage.value.pages.pluginStore = LABELS
  const message = {
    success: (text: string) => void harness.messages.push(['success', text]),
    warning: (text: string) => void harness.messages.push(['warning', text]),
    error: (text: string) => void harness.messages.push(['error', text]),
  }
  const dialog = {
    warning(options: { title: string; content: string; positiveText: string; negativeText: string; onPositiveClick(): void; onNegativeClick(): void }) {
      harness.dialogAnswers.push({ title: options.title, content: options.content, buttons: [options.positiveText, options.negativeText] })
      if (harness.confirm) options.onPositiveClick()
      else options.onNegativeClick()
    },
  }

  /** Records every change of the mark of KEY. */
  function watchMarks(key: string) {
    watch(
      () => state.pluginOperationStates.get(key),
      (value) => void harness.marks.push(value),
      { flush: 'sync' },
    )
  }

  /** The bridge traffic that changes something, in order: packages, rows, folders, labels, events. */
  function timeline(): string[] {
    const steps: string[] = []
    for (const { cmd, args } of transport.calls) {
      if (cmd.startsWith('emit ')) steps.push(`${cmd} ${JSON.stringify(args)}`)
      else if (cmd === 'plugin:sql|execute') {
        const query = String(args.query)
        if (/plugins/.test(query) && !/^\s*CREATE/i.test(query)) steps.push(query.trim().split(/\s+/)[0] + ' plugins')
      } else if (cmd === 'install_plugin_package' || cmd === 'load_plugin_locales') steps.push(cmd)
      else if (cmd === 'get_page_locale' && args.page === 'plugins') steps.push('reload plugin labels')
    }
    return steps
  }

  /** Seeds an installed plugin: its row and its folder. Answers the row id. */
  function install(pluginId: string, version: string, extra: Record<string, string> = {}, enable = 1): number {
    const folder = join(root, pluginId)
    mkdirSync(folder, { recursive: true })
    writeFileSync(join(folder, 'manifest.json'), manifestText({ id: pluginId, name: pluginId, version, features: [{ page: 'list' }] }))
    for (const [name, data] of Object.entries(extra)) writeFileSync(join(folder, name), data)
    const result = db
      .prepare(
        "INSERT INTO plugins (plugin_id, plugin_name, version, use_location, platform, url, enable, description, install_time) VALUES (?, ?, ?, '[\"list\"]', 'General', ?, ?, 'old', 1)",
      )
      .run(pluginId, pluginId, version, `https://dl.example/${pluginId}-${version}.zip`, enable)
    return Number(result.lastInsertRowid)
  }

  const rows = () => db.prepare('SELECT * FROM plugins ORDER BY id').all() as Record<string, unknown>[]
  const folderFiles = (pluginId: string) =>
    existsSync(join(root, pluginId)) ? Object.fromEntries(readdirSync(join(root, pluginId)).map((n) => [n, readFileSync(join(root, pluginId, n), 'utf8')])) : undefined
  const writePackage = (name: string, text: string) => {
    const path = join(root, '..', `${name}-${Date.now()}-${Math.random()}.zip`)
    writeFileSync(path, text)
    return path
  }

  return Object.assign(harness, {
    state,
    locale,
    message,
    dialog,
    watchMarks,
    timeline,
    install,
    rows,
    folderFiles,
    writePackage,
    cleanup: () => rmSync(root, { recursive: true, force: true }),
  })
}
