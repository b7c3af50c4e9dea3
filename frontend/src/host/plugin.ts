import { invoke } from './core'

// The host's plugin commands: running a plugin's executable, reading and installing packages, and
// the catalogue's address.

/** What `invoke_external_plugin` passes to the executable, beside the fixed folder `rust`. */
export interface ExternalPluginCall {
  pluginId: string
  /** The executable's file name in the plugin's `rust` folder. */
  pluginName: string
  cmd: string
  payload: unknown
}

/** Runs the plugin's executable once; answers its reply text, or rejects with the error text. */
export function invokeExternalPlugin(call: ExternalPluginCall): Promise<string> {
  return invoke<string>('invoke_external_plugin', { ...call })
}

/** The first entry of a package whose name ends with "manifest.json" or holds "/manifest.json". */
export type PackageManifestEntry =
  | { name: string; isDirectory: true }
  | { name: string; isDirectory: false; text: string }

/** Reads a zip package on disk; null when it has no manifest entry. Rejects for a file that is no zip. */
export function readPluginPackage(path: string): Promise<PackageManifestEntry | null> {
  return invoke<PackageManifestEntry | null>('read_plugin_package', { path })
}

function base64Of(bytes: Uint8Array): string {
  let binary = ''
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(binary)
}

/**
 * Installs a zip package as the plugin folder's PLUGIN_ID, from a file on disk or from downloaded
 * bytes. The package is unpacked into a staging folder and swapped in only when it is whole, so a
 * refused package leaves the installed plugin as it was. Rejects with the reason.
 */
export async function installPluginPackage(pluginId: string, source: { path: string } | { bytes: Uint8Array }): Promise<void> {
  const args = 'path' in source ? { pluginId, path: source.path } : { pluginId, data: base64Of(source.bytes) }
  await invoke('install_plugin_package', args)
}

/** The address of the plugin catalogue, a setting of the build. */
export function getPluginCatalogueUrl(): Promise<string> {
  return invoke<string>('get_plugin_catalogue_url')
}
