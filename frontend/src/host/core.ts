import { transport } from './transport'

/**
 * Calls a native command ("write_to_clipboard") or a service command ("plugin:sql|select").
 * Rejects with the command's error text.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>
}
