import type { LocationQuery } from 'vue-router'

export interface PreviewTarget {
  filePath: string
  isFolder: boolean
}

const firstOf = (value: LocationQuery[string]) => (Array.isArray(value) ? value[0] : value) ?? ''

/** The page's query as the router decoded it; only "true" makes a folder. */
export function readPreviewQuery(query: LocationQuery): PreviewTarget {
  return { filePath: firstOf(query.filePath), isFolder: firstOf(query.isFolder) === 'true' }
}

/** The payload of reload-preview; anything unusable shows nothing new. */
export function readReloadPayload(payload: unknown): PreviewTarget | undefined {
  const { filePath, isFolder } = (payload ?? {}) as { filePath?: unknown; isFolder?: unknown }
  if (typeof filePath !== 'string') return undefined
  return { filePath, isFolder: isFolder === true }
}
