import { invoke } from './core'
import { transport } from './transport'

/** "linux" here ("windows", "macos" elsewhere); known synchronously. */
export function platform(): string {
  return transport().platform
}

/** The system's version text. */
export const version = (): Promise<string> => invoke<string>('plugin:os|version')
/** The processor architecture: "x86_64", "aarch64", ... */
export const arch = (): Promise<string> => invoke<string>('plugin:os|arch')
/** "unix" or "windows". */
export const family = (): Promise<string> => invoke<string>('plugin:os|family')
/** "linux", "windows", "macos", ... */
export const type = (): Promise<string> => invoke<string>('plugin:os|os_type')
/** The system's language as a BCP-47 tag ("en-US"), or null when it names none. */
export const locale = (): Promise<string | null> => invoke<string | null>('plugin:os|locale')
/** The extension of executables without the dot; "" here. */
export const exeExtension = (): Promise<string> => invoke<string>('plugin:os|exe_extension')
