import { invoke } from './core'

/** The product name, "Vellumine". */
export const getName = (): Promise<string> => invoke<string>('plugin:app|name')
/** The program's version, "0.3.0" in this build. */
export const getVersion = (): Promise<string> => invoke<string>('plugin:app|version')
/** The application identifier, com.marn.Vellumine. */
export const getIdentifier = (): Promise<string> => invoke<string>('plugin:app|identifier')
