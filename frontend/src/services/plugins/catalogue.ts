import { ref } from 'vue'
import { fetch } from '@/host/http'
import { getPluginCatalogueUrl } from '@/host/plugin'
import { isDev, isLinux, isMac } from '@/services/settings'
import { errorText } from '@/utils/errorText'
import { logError } from '@/utils/quietLog'
import type { CatalogueEntry } from './types'

/** The catalogue as the store lists it: filtered, in file order; empty until a load succeeds. */
export const cataloguePlugins = ref<CatalogueEntry[]>([])

/**
 * Why the last load gave no catalogue: the store could not be reached (no connection, a refused
 * address), or what it answered is no catalogue. Unset after a load that read one, empty or not.
 */
export type CatalogueFailure = 'unreachable' | 'unreadable'
export const catalogueFailure = ref<CatalogueFailure | undefined>()

const FAILURE_LOG: Readonly<Record<CatalogueFailure, string>> = {
  unreachable: '插件商店无法访问: ',
  unreadable: '插件商店的插件列表无法读取: ',
}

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

// The body as JSON; undefined when it is none.
function parsedBody(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

/**
 * Fetches the catalogue and replaces `cataloguePlugins` with what runs here. Never fails: no
 * connection, an address outside the allowed origins, or a body that is not a JSON array leaves the
 * previous list, sets `catalogueFailure` and logs why.
 */
export async function loadPluginCatalogue(): Promise<void> {
  const mine = ++generation
  catalogueLoading.value = true
  const failed = (failure: CatalogueFailure, why: string) => {
    logError(FAILURE_LOG[failure] + why)
    if (mine === generation) catalogueFailure.value = failure
  }
  try {
    let body: string
    try {
      body = await (await fetch(await getPluginCatalogueUrl())).text()
    } catch (e) {
      failed('unreachable', errorText(e))
      return
    }
    const entries = filterCatalogue(parsedBody(body), isDev, platformsHere())
    if (!entries) {
      failed('unreadable', 'the answer is not a JSON array')
    } else if (mine === generation) {
      cataloguePlugins.value = entries
      catalogueFailure.value = undefined
    }
  } finally {
    setTimeout(() => {
      if (mine === generation) catalogueLoading.value = false
    }, 200)
  }
}
