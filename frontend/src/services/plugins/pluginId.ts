/**
 * Whether ID names one folder directly inside the plugin folder: not empty, not dots only, and
 * free of "/", "\", ":" and NUL. The host checks plugin ids by the same rule.
 */
export function isPlainFolderName(id: unknown): id is string {
  return typeof id === 'string' && id !== '' && !/^\.+$/.test(id) && !/[/\\:\0]/.test(id)
}

/** The error of a plugin id that fails the rule, worded as the host words it. */
export function invalidPluginIdError(id: unknown): Error {
  return new Error(`Invalid plugin id: ${JSON.stringify(String(id))}`)
}
