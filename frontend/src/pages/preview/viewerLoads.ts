import { onMounted, watch } from 'vue'
import { readTextByParts } from '@/utils/hostFileReader'

/**
 * Loads that overtake each other: each begin() makes the earlier ones stale, so an answer that
 * arrives after a newer load has started is dropped instead of replacing what the newer one shows.
 */
export function latestLoad(): { begin(): () => boolean } {
  let generation = 0
  return {
    begin() {
      const mine = ++generation
      return () => mine === generation
    },
  }
}

/**
 * Runs LOAD for the viewer's path when the viewer opens and again whenever the path changes. LOAD
 * is told whether it is still the newest; only the newest may change what the viewer shows.
 */
export function loadEveryPath(
  props: { filePath: string },
  load: (filePath: string, isCurrent: () => boolean) => Promise<void>,
): void {
  const loads = latestLoad()
  const run = (filePath: string) => void load(filePath, loads.begin())
  onMounted(() => run(props.filePath))
  watch(() => props.filePath, run)
}

/** The file's text, or nothing when it cannot be read (the viewer then stays as it was). */
export function readTextOrNothing(path: string): Promise<string | undefined> {
  return readTextByParts(path).catch(() => undefined)
}
