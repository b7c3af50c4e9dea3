import { ref } from 'vue'
import { fetch } from '@/host/http'
import { getPluginCatalogueUrl } from '@/host/plugin'
import { isDev, isLinux, isMac } from '@/services/settings'
import type { CatalogueEntry } from './types'

/** The catalogue as the store lists it: filtered, in file order; empty until a load succeeds. */
export const cataloguePlugins = ref<CatalogueEntry[]>([])

/** Set while the catalogue loads and for 200 ms after, so the spinner does not flicker. */
export const catalogueLoading = ref(false)

/** The platforms whose plugins run here: on Linux a "Windows" plugin brings a Windows executable. */
export function platformsHere(): string[] {
  if (isMac) return ['Mac', 'General']
  if (isLinux) return ['Linux', 'General']
  return ['Windows', 'General']
}

/**
 * The entries the store offers: released ones ("GA") unless DEV, and only those of PLATFORMS.
 * Undefined when the catalogue is not a JSON array.
 */
export function filterCatalogue(catalogue: unknown, dev: boolean, platforms: string[]): CatalogueEntry[] | undefined {
  if (!Array.isArray(catalogue)) return undefined
  return catalogue.filter(
    (entry): entry is CatalogueEntry =>
      typeof entry === 'object' &&
      entry !== null &&
      (dev || entry.branch === 'GA') &&
      platforms.includes(entry.platform),
  )
}

let generation = 0

/**
 * Fetches the catalogue and replaces `cataloguePlugins` with what runs here. Never fails: no
 * connection, an address outside the allowed origins, or a body that is not a JSON array leaves the
 * previous list, without a message or a log line.
 */
export async function loadPluginCatalogue(): Promise<void> {
  const mine = ++generation
  catalogueLoading.value = true
  try {
    const response = await fetch(await getPluginCatalogueUrl())
    const entries = filterCatalogue(JSON.parse(await response.text()), isDev, platformsHere())
    if (entries && mine === generation) cataloguePlugins.value = entries
  } catch {
    // the store shows what it had
  } finally {
    setTimeout(() => {
      if (mine === generation) catalogueLoading.value = false
    }, 200)
  }
}
